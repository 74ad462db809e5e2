/*
 * Hands the command line and the build's install prefix to orvel::run, whose result becomes the
 * exit code.
 */
#include "program.h"

#ifndef ORVEL_INSTALL_PREFIX
#define ORVEL_INSTALL_PREFIX "/usr/local"
#endif

int main(int argc, char** argv) {
    return orvel::run(argc, argv, ORVEL_INSTALL_PREFIX);
}
