/*
 * Enters the program by passing the arguments to KavoroApp::run and returning its exit code.
 */
#include "app/KavoroApp.h"

int main(int argc, char** argv) {
    return kavoro::KavoroApp::run(argc, argv);
}
