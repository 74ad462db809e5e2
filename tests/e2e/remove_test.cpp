// The way back: a point taken on by the sample node's quildar.cfg and taken off again by
// its entfernen.cfg ("quildar -del:5 -c -cfg:entfernen.cfg") leaves every file of the node
// byte for byte as it was before the add, apart from the time stamp FMail keeps; the
// registry too. A rehearsal of the removal changes nothing.

#include <optional>

#include "sample_node.h"

namespace e2e {
namespace {

class RemovePoint : public SampleNodeTest {};

TEST_F(RemovePoint, AddThenRemoveGivesBackEveryFile) {
    const auto before = snapshot();
    const std::string registry = file("QUILDAR.TXT");

    const support::RunResult add = quildar({"-m", "-c"});
    ASSERT_EQ(add.exit_code, 0) << add.out << add.err;
    ASSERT_NE(file("QUILDAR.TXT"), registry);
    for (const auto& name : node_files())
        if (name != "imail/IMAIL.CFG") {
            EXPECT_NE(file(name), before.at(name)) << name << " did not get the point";
        }

    // a rehearsal of the removal: every companion is asked, nothing changes
    const auto added = snapshot();
    const std::string added_registry = file("QUILDAR.TXT");
    const std::string log_before = file("quildar.log");
    const support::RunResult rehearsal = quildar({"-del:5", "-c", "-cfg:entfernen.cfg", "-scrn"});
    EXPECT_EQ(rehearsal.exit_code, 0) << rehearsal.out << rehearsal.err;
    const std::string rehearsal_log = file("quildar.log").substr(log_before.size());
    for (const char* program : {"ZELM.EXE", "ORVEL.EXE", "MORVANE.EXE", "BRENNICK.EXE",
                                kParloStart.c_str(), "TAMBROOK.EXE"})
        EXPECT_EQ(returned(rehearsal_log, program), std::optional<int>(0)) << program << "\n"
                                                                           << rehearsal_log;
    for (const auto& name : node_files()) EXPECT_EQ(file(name), added.at(name)) << name;
    EXPECT_EQ(file("QUILDAR.TXT"), added_registry);
    for (const char* ctl : {"point.ctl", "morvane.ctl", "brennick.ctl", "tambrook.ctl"})
        EXPECT_FALSE(fs::exists(path() / ctl)) << ctl;

    // the removal itself
    const support::RunResult remove = quildar({"-del:5", "-c", "-cfg:entfernen.cfg"});
    ASSERT_EQ(remove.exit_code, 0) << remove.out << remove.err;
    EXPECT_NE(remove.out.find("Point-Nr. 5 ausgetragen: aus den Produkten und aus QUILDAR.TXT."),
              std::string::npos)
        << remove.out;
    for (const auto& name : node_files())
        EXPECT_EQ(without_time_stamps(name, file(name)), without_time_stamps(name, before.at(name)))
            << name;
    EXPECT_EQ(file("QUILDAR.TXT"), registry);

    // and the number is given out again to the next point
    const support::RunResult again = quildar({"-m", "-c"});
    ASSERT_EQ(again.exit_code, 0) << again.out;
    EXPECT_NE(again.out.find("Point-Nr.: 5\n"), std::string::npos) << again.out;
}

// A point the node does not have: nothing to take out, nothing changed, a code of its own.
TEST_F(RemovePoint, ANumberNotInTheRegistryChangesNothing) {
    const auto before = snapshot();
    const support::RunResult r = quildar({"-del:9", "-c", "-cfg:entfernen.cfg"});
    EXPECT_EQ(r.exit_code, 5) << r.out;
    for (const auto& name : node_files()) EXPECT_EQ(file(name), before.at(name)) << name;
}

}  // namespace
}  // namespace e2e
