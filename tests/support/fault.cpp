/*
 * Carries a fault to a started program through its environment and lists the faults of a sweep.
 * count_file_calls gives the number of steps, faults_for turns that number into a list, and
 * with_fault puts one entry of it into a run's options.
 */
#include "tests/support/fault.h"

namespace support {

std::string Fault::describe() const {
    return (crash ? "crash at call " : error + " at call ") + std::to_string(at);
}

RunOptions with_fault(RunOptions options, const Fault& fault, const std::string& calls) {
    options.env.emplace_back("FAULT_CALLS", calls);
    options.env.emplace_back("FAULT_AT", std::to_string(fault.at));
    options.env.emplace_back("FAULT_ERRNO", fault.error);
    options.env.emplace_back("FAULT_CRASH", fault.crash ? "1" : "0");
    return options;
}

long count_file_calls(const std::filesystem::path& exe, const std::vector<std::string>& args,
                      const RunOptions& options, const std::string& calls) {
    TempDir scratch;
    auto count_file = scratch / "count";
    RunOptions o = with_fault(options, Fault{}, calls);
    o.env.emplace_back("FAULT_COUNT_FILE", count_file.string());
    run(exe, args, o);
    // A program that left no count file gives -1, for which faults_for returns an empty list.
    if (!std::filesystem::exists(count_file)) return -1;
    return std::stol(read_file(count_file));
}

std::vector<Fault> faults_for(long calls, const std::vector<std::string>& errors) {
    std::vector<Fault> out;
    for (long at = 1; at <= calls; ++at) {
        for (const auto& e : errors) out.push_back(Fault{at, e, false});
        // The crash follows the failures: two calls and one error give four faults.
        out.push_back(Fault{at, "EIO", true});
    }
    return out;
}

}  // namespace support
