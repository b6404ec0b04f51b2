// Everything behind the text of K8MENU: the raised frame of the menu area, the header
// strip with the logo, the boxes behind the function-key labels, and the raised and
// sunken panels behind windows, message and prompt boxes, memo windows and help
// screens; and the start-up palette. Colours are palette numbers, so a palette change
// recolours what is drawn here without redrawing it. Coordinates are pixels (0-639,
// 0-399) unless the name ends in _cells (1-based text columns and rows).
#pragma once


// Palette codes (green * 256 + red * 16 + blue) set before the colour file is applied.
extern const int STARTUP_PALETTE[16];
void load_startup_palette();

// Box outlined in colour 3 and filled in colour 1 (or the given colour), with shadow
// edges in colour 2 on the bottom and the right.
void draw_raised_panel(int x1, int y1, int x2, int y2);
void draw_raised_panel_colour(int x1, int y1, int x2, int y2, int colour);
void draw_raised_panel_cells(int col1, int row1, int col2, int row2);
// Box outlined in colour 3 and filled in the colour, shadow edges on the top and left.
void draw_sunken_panel(int x1, int y1, int x2, int y2, int colour);
// A 4-pixel raised frame around a sunken face in colour 1.
void draw_frame_panel(int x1, int y1, int x2, int y2);
// The frame over the cells, reaching one pixel beyond the last cell right and below.
void draw_frame_panel_cells(int col1, int row1, int col2, int row2);

// The main screen's background: frame over rows 2-24, header strip on row 1 (with the
// logo), and ten boxes on row 25. Drawn in that order.
void draw_screen_frame();
void draw_header_strip();
void draw_key_label_boxes();
// The K8 mark, 24 x 14 pixels at (x, y + 1) to (x + 23, y + 14), colours 4 and 15.
void draw_logo(int x, int y);

// A menu window over the cells col-right x row-bottom: frame, title bar in the title
// colour behind row + 1, corner box, and the body in the body colour.
void draw_menu_window(int col, int row, int right, int bottom, int title_colour,
                      int body_colour);
// A list box of rows text rows and width columns whose text starts at (col + 2, row + 1):
// frame, face in the colour, and a dashed rule in colour 0 under every row but the last.
void draw_list_box(int col, int row, int rows, int width, int colour);
