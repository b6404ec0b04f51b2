/*
 * Passes the arguments to run_caller and returns its exit code.
 */
#include "caller/caller.h"

int main(int argc, char** argv) { return run_caller(argc, argv); }
