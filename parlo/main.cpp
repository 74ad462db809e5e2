#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "run.h"

int main(int argc, char** argv) {
    platform::init_locale();
    // Arguments typed in UTF-8 become CP437; one with a character CP437 cannot hold is
    // noted, so that the run refuses it instead of writing a guess into NODES.DAT.
    std::vector<std::string> args;
    std::vector<std::size_t> unrepresentable;
    for (std::string& arg : platform::typed_arguments(argc, argv)) {
        if (platform::control_text_to_cp437(&arg) == platform::ControlText::kUnrepresentable) {
            unrepresentable.push_back(args.size());
        }
        args.push_back(std::move(arg));
    }
    parlo::ExitCode code = parlo::run(args, unrepresentable);
    platform::reset_colour(platform::Stream::Out);
    platform::flush_console();
    return static_cast<int>(code);
}
