// The shell's side of the window (K8_DISPLAY=window): k8menu draws into the window of
// its session, the process k8menu-window, which it reaches through the socket named
// by K8_WINDOW. Each frame is composed here, as the PNG snapshot is, and only its
// changed pixel rows are sent; the window sends back key words and the modifier bits.
// Uses no SDL: the window's libraries live in k8menu-window alone.
//
// Started with K8_DISPLAY=window and no K8_WINDOW (from a terminal, say), k8menu
// starts k8menu-window in its place, which runs it again inside a session of its own.
#pragma once

// Connects to the window (or starts one, see above); 0, or -1 with a one-line message.
int window_client_init();
void window_client_wait_input(int timeout_ms);
void window_client_display_open();
void window_client_display_close();
void window_client_suspend();
void window_client_resume();
void window_client_beep();
void window_client_click();
// The clock K8_CLOCK sets, in seconds since the epoch, or -1 for the host's.
long long window_client_clock();
// Frames composed and sent so far (a waiting program sends none).
unsigned long window_client_frames();
