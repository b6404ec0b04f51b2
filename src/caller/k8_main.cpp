#include <new>

#include "caller/caller.h"
#include "platform/host_process.h"

int main(int argc, char** argv) try {
    return run_caller(argc, argv);
} catch (const std::bad_alloc&) {
    host_exit_out_of_memory();
}
