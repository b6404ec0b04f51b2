// The graphics plane as a kitty picture: the stream decoded (base64, zlib, the image
// and its frame edits) and compared with the display's pixels, and the reading of the
// terminal's answer to the picture query.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frontend/png_snapshot.h"
#include "frontend/terminal_pictures.h"
#include "frontend/terminal_render.h"

namespace {

std::vector<unsigned char> unbase64(const std::string& s) {
    std::vector<unsigned char> out;
    uint32_t v = 0;
    int bits = 0;
    for (char c : s) {
        int d = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+' ? 62 : c == '/' ? 63 : -1;
        if (d < 0) continue;
        v = v << 6 | static_cast<uint32_t>(d);
        bits += 6;
        if (bits >= 8) out.push_back(static_cast<unsigned char>(v >> (bits -= 8)));
    }
    return out;
}

// What a terminal of the kitty graphics protocol holds: image 1's pixels, and how
// many placements and whole transmissions it was sent.
struct KittyTerminal {
    std::vector<uint32_t> image = std::vector<uint32_t>(GFX_WIDTH * GFX_HEIGHT, 0xFF000000u);
    int placements = 0, transmissions = 0, edits = 0;
    std::map<std::string, std::string> keys;
    std::string payload;

    void apply() {
        std::vector<unsigned char> packed = unbase64(payload);
        int w = std::atoi(keys["s"].c_str()), h = std::atoi(keys["v"].c_str());
        std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
        uLongf len = rgb.size();
        ASSERT_EQ(keys["o"], "z");
        ASSERT_EQ(keys["f"], "24");
        ASSERT_EQ(uncompress(rgb.data(), &len, packed.data(), packed.size()), Z_OK);
        ASSERT_EQ(len, rgb.size());
        int x0 = std::atoi(keys["x"].c_str()), y0 = std::atoi(keys["y"].c_str());
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                image[(y0 + y) * GFX_WIDTH + x0 + x] = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
            }
    }
    // Reads the control strings of out; the rest is the text's.
    void feed(const std::string& out) {
        for (size_t at = out.find("\033_G"); at != std::string::npos; at = out.find("\033_G", at + 1)) {
            size_t end = out.find("\033\\", at);
            ASSERT_NE(end, std::string::npos);
            std::string body = out.substr(at + 3, end - at - 3);
            std::string control = body.substr(0, body.find(';'));
            std::map<std::string, std::string> k;
            for (size_t p = 0; p < control.size();) {
                size_t comma = control.find(',', p);
                if (comma == std::string::npos) comma = control.size();
                std::string pair = control.substr(p, comma - p);
                k[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
                p = comma + 1;
            }
            // A continuation chunk carries m= alone.
            if (k.size() == 1 && k.count("m")) {
                payload += body.substr(body.find(';') + 1);
            } else {
                keys = k;
                payload = body.find(';') == std::string::npos ? "" : body.substr(body.find(';') + 1);
                if (keys["a"] == "p") placements++;
            }
            if ((keys["a"] == "t" || keys["a"] == "f") && k.count("m") && k["m"] == "0") {
                (keys["a"] == "t" ? transmissions : edits)++;
                apply();
            }
        }
    }
};

struct Fixture {
    std::unique_ptr<Machine> m = std::make_unique<Machine>();
    std::unique_ptr<RenderState> st = std::make_unique<RenderState>();
    Fixture() {
        *m = Machine{};
        m->crt_mode = 0x80;
        for (int i = 0; i < VRAM_CELLS; i++) m->text_char[i] = ' ', m->text_attr[i] = 0xE1;
        for (int i = 0; i < 16; i++) m->palette[i] = static_cast<uint16_t>(i * 0x111);
        for (int y = 0; y < GFX_HEIGHT; y++)
            for (int x = 0; x < GFX_WIDTH; x++) m->gfx[y][x] = static_cast<uint8_t>((x / 40 + y / 50) % 16);
        render_init(st.get(), true, 80, 25);
        render_enable_pictures(st.get());
    }
    std::string frame() {
        std::string out;
        render_frame(st.get(), *m, &out);
        return out;
    }
};

// The display's pixels where the text draws nothing: the picture must hold those.
void expect_picture_is_display(const KittyTerminal& t, const Machine& m, const char* when) {
    auto blank = std::make_unique<Machine>(m);
    for (int i = 0; i < VRAM_CELLS; i++) blank->text_char[i] = ' ';
    std::vector<uint32_t> px = compose_display(*blank);
    int wrong = 0;
    for (size_t i = 0; i < px.size(); i++) wrong += t.image[i] != px[i];
    EXPECT_EQ(wrong, 0) << when;
}

TEST(TerminalPictures, PictureIsTheDisplayAndOnlyChangesAreSentAgain) {
    Fixture f;
    f.m->text_attr[5 * 80 + 3] = 0xA5;  // a reversed cyan cell fills its place
    KittyTerminal t;
    std::string first = f.frame();
    t.feed(first);
    EXPECT_EQ(t.transmissions, 1);
    EXPECT_EQ(t.placements, 1);
    expect_picture_is_display(t, *f.m, "first frame");
    // Cells take the terminal's default background, so the picture shows behind them.
    EXPECT_NE(first.find("49m"), std::string::npos);
    EXPECT_EQ(first.find("48;2;"), std::string::npos);
    EXPECT_EQ(f.frame(), "");

    // A drawing in one place: only its rectangle goes out, as an edit of the image.
    for (int y = 100; y < 110; y++)
        for (int x = 200; x < 230; x++) f.m->gfx[y][x] = 15;
    f.m->gfx_drawings++;
    std::string edit = f.frame();
    t.feed(edit);
    EXPECT_EQ(t.transmissions, 1);
    EXPECT_EQ(t.edits, 1);
    EXPECT_LT(edit.size(), first.size() / 4);
    expect_picture_is_display(t, *f.m, "after a drawing");
    // The bar moving is a change of the picture too.
    f.m->text_attr[5 * 80 + 3] = 0xE1;
    f.m->text_attr[9 * 80 + 3] = 0xA5;
    t.feed(f.frame());
    EXPECT_EQ(t.transmissions, 1);
    expect_picture_is_display(t, *f.m, "after the bar moved");

    // A palette change, and a terminal whose contents are unknown: all again.
    f.m->palette[3] = 0xF00;
    t.feed(f.frame());
    EXPECT_EQ(t.transmissions, 2);
    expect_picture_is_display(t, *f.m, "after a palette change");
    render_invalidate(f.st.get());
    t.feed(f.frame());
    EXPECT_EQ(t.transmissions, 3);
}

// One row short, the picture is placed in two parts around the row the text leaves out.
TEST(TerminalPictures, RowLeftOutIsLeftOutOfThePictureToo) {
    Fixture f;
    for (int row = 0; row < 25; row++)
        if (row != 12) f.m->text_char[row * 80] = 'x';
    render_resize(f.st.get(), 80, 24);
    std::string out = f.frame();
    KittyTerminal t;
    t.feed(out);
    EXPECT_EQ(t.placements, 2);
    EXPECT_NE(out.find("y=0,w=640,h=192,c=80,r=12"), std::string::npos) << out.substr(0, 200);
    EXPECT_NE(out.find("\033[13H\033_Ga=p,i=1,p=2,x=0,y=208,w=640,h=192,c=80,r=12"), std::string::npos);
}

TEST(TerminalPictures, AnswerIsReadWhateverComesAroundIt) {
    const struct {
        std::vector<std::string> reads;
        bool answered;
    } cases[] = {
        {{"\033_Gi=31;OK\033\\"}, true},
        {{"\033[?62;c"}, false},                               // a device answer alone
        {{"\033_Gi=31;ENOENT:unsupported\033\\"}, false},      // an error
        {{"\033_Gi=31;O", "K\033", "\\"}, true},               // split between reads
        {{"x\033\033_Gi=31;OK\033\\\033[?1;2c"}, true},        // keys and answers around it
        {{"\033_Gi=32;OK\033\\"}, false},                      // another image's
        {{"\033_G" + std::string(100, 'a') + "i=31;OK\033\\"}, false},  // garbage, too long
        {{"\033_i=31;OK\033\\"}, false},
    };
    for (const auto& c : cases) {
        PictureProbe p{};
        for (const std::string& r : c.reads) picture_probe_feed(&p, r.data(), r.size());
        EXPECT_EQ(p.answered, c.answered) << c.reads[0];
    }
}

}  // namespace
