// Start, run and end of the menu shell: the screen set-up that every run begins with,
// the main loop, and the one routine that hands the screen back before every exit.
#pragma once

// 25-line mode, graphics layer, text library, hidden cursor and console function-key
// line, start-up palette, fixed CTRL labels, start drive and directory. Ends the
// program with EXIT_QUIT when the graphics layer finds no memory.
void init_screen();
// Puts the console back as it was found: colours, cursor, function-key line, cleared
// screens, keyboard emptied, text library and graphics layer ended.
void restore_screen();
// The first steps of handing the console back, shared by restore_screen and by a tool
// command run while the shell waits: colour 7, plain attributes, the cursor and the
// console's function-key line shown, the keyboard flushed, both screens cleared.
void release_console();
// The main loop of the menus; ends the program with EXIT_QUIT after the farewell.
[[noreturn]] void run_shell();
// Ends the process with the code; the only way the shell leaves.
[[noreturn]] void shell_exit(int code);
