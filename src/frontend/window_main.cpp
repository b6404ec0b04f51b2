#include "frontend/window_session.h"

int main(int argc, char** argv) { return window_session_run(argc, argv); }
