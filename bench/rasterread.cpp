// Cutting a generated 10,000 x 10,000 JPEG into 256 x 256 JPEG tiles of every
// level down to the one that fits a tile, against gdal_translate to a tiled
// JPEG-compressed GeoTIFF plus gdaladdo's reduced levels of the same image.
// Ours reads the image in strips of one tile row, reduced by GDAL, and encodes
// each tile with Qt; the peak resident size of the process during the cut is
// reported beside the time (the whole image decoded would be 400 MB).
#include "layers/raster/rasterimage.h"

#include <QBuffer>
#include <QImage>
#include <benchmark/benchmark.h>
#include <gdal_priv.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr int side = 10000;
constexpr int tile = 256;

struct timage {
    fs::path dir;
    std::string jpeg;
    timage()
    {
        char pattern[] = "/tmp/kv_bench_raster_XXXXXX";
        dir = ::mkdtemp(pattern);
        jpeg = (dir / "ortho.jpg").string();
        // A 1000 x 1000 image of soft gradients and sharp edges, enlarged ten
        // times: JPEG has both smooth areas and edges to code.
        GDALAllRegister();
        constexpr int small = 1000;
        std::unique_ptr<GDALDataset> source(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
            (dir / "small.tif").string().c_str(), small, small, 3, GDT_Byte, nullptr));
        std::vector<uint8_t> row(small);
        for (int b = 0; b < 3; ++b)
            for (int y = 0; y < small; ++y) {
                for (int x = 0; x < small; ++x)
                    row[x] = static_cast<uint8_t>(
                        b == 0   ? x / 4 + ((x * y) >> 12)
                        : b == 1 ? y / 4 + ((x / 37 + y / 23) % 3) * 30
                                 : ((x - 500) * (x - 500) + (y - 500) * (y - 500)) >> 10);
                if (source->GetRasterBand(b + 1)->RasterIO(GF_Write, 0, y, small, 1, row.data(), small, 1,
                                                           GDT_Byte, 0, 0, nullptr) != CE_None)
                    std::fprintf(stderr, "the small image was not written\n");
            }
        source.reset();
        const std::string command = "gdal_translate -q -of JPEG -co QUALITY=85 -outsize " +
                                    std::to_string(side) + " " + std::to_string(side) + " " +
                                    (dir / "small.tif").string() + " " + jpeg;
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "gdal_translate failed: %s\n", command.c_str());
    }
    ~timage() { fs::remove_all(dir); }
};

timage &image()
{
    static timage made;
    return made;
}

long peakkb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

void resetpeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Every level, strip by strip; returns the bytes of JPEG written.
int64_t cuttiles(const std::string &jpeg, const fs::path &out)
{
    trasterimage source;
    std::string error;
    if (!source.open(jpeg, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 0;
    }
    std::ofstream tiles(out, std::ios::binary | std::ios::trunc);
    int64_t bytes = 0;
    QByteArray encoded;
    for (int level = 0;; ++level) {
        const int factor = 1 << level;
        const int strip = tile * factor; // source rows of one tile row
        for (int y = 0; y < source.height(); y += strip) {
            const int h = std::min(strip, source.height() - y);
            const QImage row = source.read(0, y, source.width(), h, level, error);
            if (row.isNull()) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 0;
            }
            for (int x = 0; x < row.width(); x += tile) {
                encoded.clear();
                QBuffer buffer(&encoded);
                buffer.open(QIODevice::WriteOnly);
                row.copy(x, 0, std::min(tile, row.width() - x), row.height()).save(&buffer, "JPG", 75);
                tiles.write(encoded.constData(), encoded.size());
                bytes += encoded.size();
            }
        }
        if (((source.width() + factor - 1) / factor) <= tile &&
            ((source.height() + factor - 1) / factor) <= tile)
            break;
    }
    return bytes;
}

void BM_OurTiles(benchmark::State &state)
{
    timage &img = image();
    int64_t bytes = 0;
    long peak = 0;
    for (auto _ : state) {
        resetpeak();
        const long before = peakkb();
        bytes = cuttiles(img.jpeg, img.dir / "tiles.bin");
        peak = peakkb();
        state.counters["startMB"] = before / 1024.0;
    }
    state.counters["peakMB"] = peak / 1024.0;
    state.counters["tilesMB"] = bytes / 1048576.0;
}
BENCHMARK(BM_OurTiles)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_GdalTiledTiff(benchmark::State &state)
{
    timage &img = image();
    const std::string tif = (img.dir / "tiled.tif").string();
    const std::string command = "gdal_translate -q -of GTiff -co TILED=YES -co COMPRESS=JPEG " + img.jpeg +
                                " " + tif + " && gdaladdo -q -r average " + tif + " 2 4 8 16 32 64";
    for (auto _ : state) {
        fs::remove(tif);
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("gdal_translate or gdaladdo failed");
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    state.counters["childpeakMB"] = usage.ru_maxrss / 1024.0;
    state.counters["tiffMB"] = fs::exists(tif) ? fs::file_size(tif) / 1048576.0 : 0;
}
BENCHMARK(BM_GdalTiledTiff)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
