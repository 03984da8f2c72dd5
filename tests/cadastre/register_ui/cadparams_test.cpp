// The reader's section "CAD" of the settings file: read with the settings
// list, the producer reaches the reader; written back with every key.
#include "cadastre/register/ui/cadparams.h"

#include "cadastre/import/tincadfile.h"
#include "platform/ini/inifile.h"

#include <gtest/gtest.h>

namespace
{

TEST(CadSettings, TheProducerReachesTheReaderAndEveryKeyIsWrittenBack)
{
    const std::string saved = cadimport::cadreaderoptions().producer;
    tcadparams *params = registercadparams();
    ASSERT_EQ(registercadparams(), params) << "one section";
    ini::IniFile in;
    in.writestring("CAD", "producer", "MAKER");
    in.writebool("CAD", "old", true);
    loadparams(in);
    EXPECT_EQ(cadimport::cadreaderoptions().producer, "MAKER");

    ini::IniFile out;
    saveparams(out);
    EXPECT_EQ(out.readstring("CAD", "producer", ""), "MAKER");
    EXPECT_TRUE(out.readbool("CAD", "old", false)) << "kept as read";
    EXPECT_TRUE(out.readbool("CAD", "cad", false)) << "the default";
    EXPECT_FALSE(out.readbool("CAD", "so888", true)) << "the default";
    for (const char *key : tcadparams::switches)
        EXPECT_TRUE(out.valueexists("CAD", key)) << key;
    cadimport::cadreaderoptions().producer = saved;
}

} // namespace
