// The road rehearsed and the road with nobody on it, on the sample node as it is: a
// rehearsal ("quildar -scrn -m -c") asks every companion and changes no file of the node,
// and a run with no application waiting gives out no number and changes nothing either.

#include <map>
#include <optional>

#include "sample_node.h"

namespace e2e {
namespace {

// Every file below the node's folder with its bytes, QUILDAR's log aside.
std::map<std::string, std::string> whole_node(const fs::path& node) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(node)) {
        if (e.is_symlink() || !e.is_regular_file()) continue;
        const std::string name = e.path().lexically_relative(node).generic_string();
        if (name != "quildar.log") files[name] = support::read_file(e.path());
    }
    return files;
}

class Rehearsal : public SampleNodeTest {};

TEST_F(Rehearsal, EveryCompanionIsAskedAndNoFileChanges) {
    const auto before = whole_node(path());
    const support::RunResult r = quildar({"-scrn", "-m", "-c"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string log = file("quildar.log");
    for (const char* program : {"ZELM.EXE", "ORVEL.EXE", "MORVANE.EXE", "BRENNICK.EXE",
                                kParloStart.c_str(), "TAMBROOK.EXE"})
        EXPECT_EQ(returned(log, program), std::optional<int>(0)) << program << "\n" << log;
    // the applicant's entry is shown by the companions, its address among it
    EXPECT_NE(r.out.find("2:2448/1000.5"), std::string::npos) << r.out;
    const auto after = whole_node(path());
    for (const auto& [name, bytes] : before) {
        auto it = after.find(name);
        EXPECT_TRUE(it != after.end() && it->second == bytes) << name << " changed or gone";
    }
    for (const auto& [name, bytes] : after) EXPECT_TRUE(before.count(name)) << name << " is new";
}

TEST_F(Rehearsal, NoApplicationNoPoint) {
    for (const auto& e : fs::directory_iterator(path() / "inbound"))
        if (e.is_regular_file()) fs::remove(e.path());
    const auto before = whole_node(path());
    const support::RunResult r = quildar({"-m", "-c"});
    EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("keine Pointnummer vergeben"), std::string::npos) << r.out;
    EXPECT_EQ(whole_node(path()), before);
}

}  // namespace
}  // namespace e2e
