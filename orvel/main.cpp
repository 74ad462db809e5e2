#include "program.h"

int main(int argc, char** argv) {
    return orvel::run(argc, argv);
}
