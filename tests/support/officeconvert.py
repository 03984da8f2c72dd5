#!/usr/bin/python3
"""One LibreOffice for the whole test program: converts documents on request.

A test program starts this script once (tests/support/office.h) with a profile
folder of its own and sends one request a line, tab-separated:

    <filter>\t<output folder>\t<file>\t<file>...

where the filter is what soffice's --convert-to takes ("pdf", "fods",
"txt:Text (encoded):UTF8", "csv:<filter>:<options>"). Each answer is a line
"<ok|fail> <length>" followed by that many bytes of log. The office is started
at the first request and kept for the next ones (each start of LibreOffice costs
seconds of processor time); it is ended when the program closes the requests'
pipe, also when the program dies.

Where Python's UNO bridge (Debian's python3-uno) is missing, every request runs
soffice --convert-to as before.
"""
import os
import signal
import subprocess
import sys
import time

try:
    import uno
    from com.sun.star.beans import PropertyValue
    from com.sun.star.connection import NoConnectException
except ImportError:
    uno = None

# The output filter of a bare extension, by the kind of the loaded document, as
# --convert-to chooses it.
DEFAULT_FILTERS = {
    ("pdf", "com.sun.star.text.TextDocument"): "writer_pdf_Export",
    ("pdf", "com.sun.star.sheet.SpreadsheetDocument"): "calc_pdf_Export",
    ("fods", "com.sun.star.sheet.SpreadsheetDocument"): "OpenDocument Spreadsheet Flat XML",
    ("fodt", "com.sun.star.text.TextDocument"): "OpenDocument Text Flat XML",
    ("odt", "com.sun.star.text.TextDocument"): "writer8",
    ("ods", "com.sun.star.sheet.SpreadsheetDocument"): "calc8",
    ("html", "com.sun.star.text.TextDocument"): "HTML (StarWriter)",
    ("txt", "com.sun.star.text.TextDocument"): "Text",
    ("csv", "com.sun.star.sheet.SpreadsheetDocument"): "Text - txt - csv (StarCalc)",
    ("xls", "com.sun.star.sheet.SpreadsheetDocument"): "MS Excel 97",
}

START_DEADLINE = 180.0  # seconds; a busy machine starts the office slowly


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


class CommandLineOffice:
    """soffice --convert-to for each request."""

    def __init__(self, profile):
        self.profile = profile

    def convert(self, target, outdir, files):
        command = ["soffice", "-env:UserInstallation=file://" + self.profile, "--headless",
                   "--convert-to", target, "--outdir", outdir] + files
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              stdin=subprocess.DEVNULL)
        return done.returncode == 0, done.stdout.decode("utf-8", "replace")

    def close(self):
        pass


class ResidentOffice:
    """One office, started on the first request, reached through UNO."""

    def __init__(self, profile):
        self.profile = profile
        self.process = None
        self.desktop = None

    def start(self):
        pipe = "kvtest_%d" % os.getpid()
        self.process = subprocess.Popen(
            ["soffice", "-env:UserInstallation=file://" + self.profile, "--headless", "--invisible",
             "--nologo", "--norestore", "--nodefault", "--nolockcheck",
             "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        # The office gives no sign when its pipe is open: ask until it answers.
        deadline = time.monotonic() + START_DEADLINE
        while True:
            try:
                context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except NoConnectException:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    self.stop()
                    raise RuntimeError("LibreOffice did not start")
                time.sleep(0.05)
        self.desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)

    def convert(self, target, outdir, files):
        if self.desktop is None:
            self.start()
        extension, _, rest = target.partition(":")
        name, _, options = rest.partition(":")
        os.makedirs(outdir, exist_ok=True)
        log = []
        ok = True
        for f in files:
            source = os.path.abspath(f)
            out = os.path.join(os.path.abspath(outdir),
                               os.path.splitext(os.path.basename(source))[0] + "." + extension)
            doc = None
            try:
                doc = self.desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0,
                                                        (prop("Hidden", True), prop("ReadOnly", True)))
                if doc is None:
                    raise RuntimeError("cannot load")
                filtername = name
                if not filtername:
                    kinds = [k for (e, k) in DEFAULT_FILTERS if e == extension and doc.supportsService(k)]
                    if not kinds:
                        raise RuntimeError("no export filter for " + extension)
                    filtername = DEFAULT_FILTERS[(extension, kinds[0])]
                args = [prop("FilterName", filtername), prop("Overwrite", True)]
                if options:
                    args.append(prop("FilterOptions", options))
                doc.storeToURL(uno.systemPathToFileUrl(out), tuple(args))
                log.append("convert %s -> %s using filter : %s" % (source, out, filtername))
            except Exception as e:  # the office's own exceptions are not Python's
                ok = False
                log.append("Error: %s -> %s: %s" % (source, out, e))
            finally:
                if doc is not None:
                    try:
                        doc.close(True)
                    except Exception:
                        pass
        return ok, "\n".join(log) + "\n"

    def stop(self):
        if self.desktop is not None:
            try:
                self.desktop.terminate()
            except Exception:
                pass
            self.desktop = None
        if self.process is not None:
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
            self.process = None

    def close(self):
        self.stop()


def main():
    profile = sys.argv[1]
    office = ResidentOffice(profile) if uno is not None else CommandLineOffice(profile)
    out = sys.stdout.buffer
    for line in sys.stdin.buffer:
        fields = line.decode("utf-8", "surrogateescape").rstrip("\n").split("\t")
        if len(fields) < 3:
            ok, log = False, "bad request\n"
        else:
            try:
                ok, log = office.convert(fields[0], fields[1], fields[2:])
            except Exception as e:
                ok, log = False, "Error: %s\n" % e
        data = log.encode("utf-8", "surrogateescape")
        out.write(b"%s %d\n" % (b"ok" if ok else b"fail", len(data)))
        out.write(data)
        out.flush()
    office.close()


if __name__ == "__main__":
    main()
