// Makes the edition's pictures (icon, light and dark logos, microphone guide) and the four
// demonstration room responses (the left speaker's subwoofer and head, then the right one's).
// Deterministic: the same source gives the same bytes.
//   make_assets <assets folder>
// The brand font is read from <assets folder>/fonts for the lettering of the logos.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace {

struct Rgba {
  double r, g, b, a;  // 0..1, straight alpha
};

Rgba hex(std::uint32_t rgb, double a = 1.0) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, a};
}

class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h, Rgba{0, 0, 0, 0}) {}
  int width() const { return w_; }
  int height() const { return h_; }

  // Paints `colour` over every pixel by the coverage of `inside`, sampled 4 × 4 per pixel.
  void fill(const std::function<bool(double, double)>& inside, Rgba colour, int x0 = 0, int y0 = 0,
            int x1 = -1, int y1 = -1) {
    if (x1 < 0) x1 = w_;
    if (y1 < 0) y1 = h_;
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx)
            if (inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0)) ++hits;
        if (hits) blend(x, y, colour, hits / 16.0);
      }
  }

  void blend(int x, int y, Rgba c, double coverage) {
    Rgba& d = px_[static_cast<std::size_t>(y) * w_ + x];
    double a = c.a * coverage;
    double out_a = a + d.a * (1 - a);
    if (out_a <= 0) return;
    d.r = (c.r * a + d.r * d.a * (1 - a)) / out_a;
    d.g = (c.g * a + d.g * d.a * (1 - a)) / out_a;
    d.b = (c.b * a + d.b * d.a * (1 - a)) / out_a;
    d.a = out_a;
  }

  bool save(const std::string& path) const {
    std::vector<unsigned char> bytes;
    bytes.reserve(px_.size() * 4);
    for (const auto& p : px_)
      for (double v : {p.r, p.g, p.b, p.a})
        bytes.push_back(static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
    return stbi_write_png(path.c_str(), w_, h_, 4, bytes.data(), w_ * 4) != 0;
  }

 private:
  int w_, h_;
  std::vector<Rgba> px_;
};

auto circle(double cx, double cy, double r) {
  return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
auto ring(double cx, double cy, double r_in, double r_out) {
  return [=](double x, double y) {
    double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return d >= r_in * r_in && d <= r_out * r_out;
  };
}
auto rounded_rect(double x0, double y0, double x1, double y1, double r) {
  return [=](double x, double y) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    double cx = std::clamp(x, x0 + r, x1 - r);
    double cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
}
// An arc of a ring between two angles (radians, 0 to the right, counter-clockwise upward).
auto arc(double cx, double cy, double r_in, double r_out, double from, double to) {
  return [=](double x, double y) {
    double d = std::hypot(x - cx, y - cy);
    if (d < r_in || d > r_out) return false;
    double a = std::atan2(cy - y, x - cx);
    return a >= from && a <= to;
  };
}

// Letters drawn with the brand font, centred on (cx, baseline).
void text(Canvas& c, const std::vector<unsigned char>& font, const std::string& s, double cx,
          double baseline, double px, Rgba colour) {
  stbtt_fontinfo info;
  if (!stbtt_InitFont(&info, font.data(), stbtt_GetFontOffsetForIndex(font.data(), 0))) return;
  const float scale = stbtt_ScaleForPixelHeight(&info, static_cast<float>(px));
  double width = 0;
  for (char ch : s) {
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&info, ch, &adv, &lsb);
    width += adv * scale;
  }
  double pen = cx - width / 2;
  for (char ch : s) {
    int adv = 0, lsb = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointHMetrics(&info, ch, &adv, &lsb);
    stbtt_GetCodepointBitmapBox(&info, ch, scale, scale, &x0, &y0, &x1, &y1);
    const int gw = x1 - x0, gh = y1 - y0;
    if (gw > 0 && gh > 0) {
      std::vector<unsigned char> glyph(static_cast<std::size_t>(gw) * gh);
      stbtt_MakeCodepointBitmap(&info, glyph.data(), gw, gh, gw, scale, scale, ch);
      const int ox = static_cast<int>(std::lround(pen)) + x0;
      const int oy = static_cast<int>(std::lround(baseline)) + y0;
      for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x) {
          int tx = ox + x, ty = oy + y;
          if (tx < 0 || ty < 0 || tx >= c.width() || ty >= c.height()) continue;
          unsigned char v = glyph[static_cast<std::size_t>(y) * gw + x];
          if (v) c.blend(tx, ty, colour, v / 255.0);
        }
    }
    pen += adv * scale;
  }
}

constexpr std::uint32_t ACCENT_LIGHT = 0xD8B274;
constexpr std::uint32_t ACCENT_DARK = 0xE6BE8A;
constexpr std::uint32_t INK = 0x1A1A1A;

// A speaker seen from the front: cabinet, woofer and tweeter.
void speaker(Canvas& c, double cx, double top, double w, double h, Rgba body, Rgba cone) {
  c.fill(rounded_rect(cx - w / 2, top, cx + w / 2, top + h, w * 0.08), body);
  c.fill(ring(cx, top + h * 0.68, w * 0.22, w * 0.34), cone);
  c.fill(circle(cx, top + h * 0.68, w * 0.1), cone);
  c.fill(ring(cx, top + h * 0.25, w * 0.07, w * 0.13), cone);
}

bool make_icon(const std::string& dir) {
  Canvas c(512, 512);
  c.fill(rounded_rect(16, 16, 496, 496, 96), hex(INK));
  // Sound leaving a point: a dot and three arcs to its right.
  c.fill(circle(176, 256, 44), hex(ACCENT_DARK));
  for (int i = 0; i < 3; ++i) {
    double r = 110 + i * 70;
    c.fill(arc(176, 256, r, r + 34, -0.75, 0.75), hex(ACCENT_DARK, 1.0 - i * 0.22));
  }
  return c.save(dir + "/icon.png");
}

bool make_logo(const std::string& dir, const std::vector<unsigned char>& font, bool dark) {
  Canvas c(512, 512);
  const Rgba ink = hex(dark ? 0xFFFFFF : INK);
  const Rgba accent = hex(dark ? ACCENT_DARK : ACCENT_LIGHT);
  c.fill(ring(256, 196, 92, 118), accent);
  c.fill(circle(256, 196, 40), accent);
  c.fill([](double x, double y) { return x >= 318 && x <= 362 && y >= 268 && y <= 300 && (x - 318) >= (y - 268) * 0.2; },
         accent);
  text(c, font, "QUELLOR", 256, 402, 96, ink);
  text(c, font, "SYSTEM SETUP", 256, 452, 34, accent);
  return c.save(dir + (dark ? "/logo-dark.png" : "/logo-light.png"));
}

// A line from (x0, y0) to (x1, y1), `w` wide on each side.
auto line(double x0, double y0, double x1, double y1, double w) {
  return [=](double x, double y) {
    double dx = x1 - x0, dy = y1 - y0;
    double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= w;
  };
}

// A numbered position: a disc with its number, large enough to read when the picture is shown
// 400 points wide.
void badge(Canvas& c, const std::vector<unsigned char>& font, int number, double x, double y, bool main) {
  c.fill(circle(x, y, 54), hex(0xFFFFFF));
  c.fill(circle(x, y, 48), hex(main ? 0xB8862F : 0x6F6456));
  text(c, font, std::to_string(number), x, y + 25, 72, hex(0xFFFFFF));
}

// Where the five positions stand, as their texts say: 1 at the listener's head, 2 to its left,
// 3 to its right, 4 in front of it towards the speakers, all at ear height; 5 under 4, shown in
// the side view on the right.
bool make_mic_guide(const std::string& dir, const std::vector<unsigned char>& font) {
  Canvas c(1600, 1200);
  c.fill([](double, double) { return true; }, hex(0xF6F3EE));
  // The room seen from above, the speakers' wall at the top.
  c.fill(rounded_rect(100, 80, 1500, 1120, 24), hex(0xFFFFFF));
  c.fill([](double x, double y) {
    bool in_outer = x >= 100 && x <= 1500 && y >= 80 && y <= 1120;
    bool in_inner = x >= 110 && x <= 1490 && y >= 90 && y <= 1110;
    return in_outer && !in_inner;
  }, hex(0x8A8A8A));
  speaker(c, 360, 140, 160, 240, hex(INK), hex(0x6A6A6A));
  speaker(c, 1000, 140, 160, 240, hex(INK), hex(0x6A6A6A));
  // The listening seat, its back towards the back wall, and the listener's head on it.
  const double hx = 680, hy = 800;
  c.fill(rounded_rect(hx - 200, 850, hx + 200, 1070, 40), hex(0xC9C1B4));
  c.fill(rounded_rect(hx - 170, 990, hx + 170, 1070, 30), hex(0xB5AC9D));
  // The speakers aim at the main position.
  c.fill(line(360, 390, hx - 40, hy - 50, 3), hex(0xC4C4C4));
  c.fill(line(1000, 390, hx + 40, hy - 50, 3), hex(0xC4C4C4));
  // Left and right as the listener sees them, facing the speakers.
  const double step = 190;
  c.fill(line(hx - step + 60, hy, hx - 60, hy, 4), hex(0xB0B0B0));
  c.fill(line(hx + 60, hy, hx + step - 60, hy, 4), hex(0xB0B0B0));
  c.fill(line(hx, hy - 60, hx, hy - step + 60, 4), hex(0xB0B0B0));
  badge(c, font, 1, hx, hy, true);
  badge(c, font, 2, hx - step, hy, false);
  badge(c, font, 3, hx + step, hy, false);
  badge(c, font, 4, hx, hy - step, false);

  // The side view: the stand at the main position's height, position 5 30 cm under position 4.
  // Wide enough for "30 cm" on one line beside the stand, clear of position 3 and the right
  // speaker's line.
  c.fill(rounded_rect(1030, 470, 1470, 1080, 20), hex(0xF6F3EE));
  const double mast = 1120, ear = 600, lower = 860;
  c.fill(rounded_rect(mast - 8, ear, mast + 8, 1040, 6), hex(0x4A4A4A));
  c.fill(rounded_rect(mast - 80, 1030, mast + 80, 1048, 8), hex(0x4A4A4A));
  // The microphone points up, towards the ceiling.
  c.fill(rounded_rect(mast - 14, ear - 110, mast + 14, ear - 20, 12), hex(INK));
  c.fill(circle(mast, ear - 110, 18), hex(0x6A6A6A));
  badge(c, font, 4, mast, ear, false);
  badge(c, font, 5, mast, lower, false);
  // The 30 cm between them, lettered as large as the badges' numbers: the picture is shown at
  // about a fifth of its size.
  const double dim = 1200;
  c.fill(line(dim, ear, dim, lower, 3), hex(0x6F6456));
  for (double y : {ear, lower}) {
    c.fill(line(dim - 22, y, dim + 22, y, 3), hex(0x6F6456));
    c.fill(line(dim, y, dim - 14, y + (y == ear ? 22 : -22), 3), hex(0x6F6456));
    c.fill(line(dim, y, dim + 14, y + (y == ear ? 22 : -22), 3), hex(0x6F6456));
  }
  text(c, font, "30 cm", dim + 140, (ear + lower) / 2 + 25, 72, hex(0x3A3A3A));
  return c.save(dir + "/mic-guide.png");
}

// xorshift64*: a small deterministic generator, enough for room noise.
struct Random {
  std::uint64_t s;
  double uniform() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return static_cast<double>((s * 2685821657736338717ULL) >> 11) / 9007199254740992.0;
  }
  double gaussian() {
    double u = std::max(uniform(), 1e-12), v = uniform();
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
  }
};

struct Room {
  std::uint64_t seed;
  double distance_m;                         // direct path
  std::array<double, 5> reflections_m;       // floor, side wall, ceiling, back wall, other side
  double rt60_s;
  // Frequency, steady-state gain at resonance relative to the direct sound, decay time. A mode
  // that rings for τ seconds with amplitude a answers a tone at its frequency with a·τ/2 per
  // sample of the rate, so its amplitude follows from the gain it should have.
  std::array<std::array<double, 3>, 2> modes;
};

void append_u16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}
void append_u32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}

constexpr int RATE = 48000, N = 24000;

// The room's answer at the microphone to a unit impulse from one speaker, before its crossover.
std::vector<double> room_response(const Room& room) {
  constexpr double C = 343.0;
  std::vector<double> h(N, 0.0);
  Random rng{room.seed};
  auto put = [&](double delay_s, double gain) {
    // A fractional-delay impulse spread over a short windowed sinc.
    double at = delay_s * RATE;
    int centre = static_cast<int>(std::floor(at));
    for (int k = -8; k <= 8; ++k) {
      int i = centre + k;
      if (i < 0 || i >= N) continue;
      double t = i - at;
      double sinc = std::abs(t) < 1e-9 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
      double window = 0.5 + 0.5 * std::cos(M_PI * t / 9.0);
      h[i] += gain * sinc * window;
    }
  };
  const double direct = room.distance_m / C;
  put(direct, 1.0);
  for (std::size_t r = 0; r < room.reflections_m.size(); ++r)
    put(room.reflections_m[r] / C, -0.55 * room.distance_m / room.reflections_m[r] * (r % 2 ? 1 : -1));
  // The diffuse tail: noise decaying by 60 dB over rt60, darkened by a one-pole low-pass.
  const double start = room.reflections_m.back() / C;
  double lp = 0;
  for (int i = 0; i < N; ++i) {
    double t = static_cast<double>(i) / RATE;
    if (t < start) continue;
    double env = 0.06 * std::pow(10.0, -3.0 * (t - start) / room.rt60_s);
    lp += 0.35 * (rng.gaussian() - lp);
    h[i] += env * lp;
  }
  // Two low room modes, ringing after the direct sound.
  for (const auto& [f, gain, decay] : room.modes) {
    const double level = 2.0 * gain / (decay * RATE);
    for (int i = static_cast<int>(direct * RATE); i < N; ++i) {
      double t = static_cast<double>(i) / RATE - direct;
      h[i] += level * std::exp(-t / decay) * std::sin(2 * M_PI * f * t);
    }
  }
  return h;
}

// A cookbook biquad section, run in direct form I over a whole response.
struct Section {
  double b0, b1, b2, a1, a2;
  static Section pass(bool high, double freq) {
    const double w = 2 * M_PI * freq / RATE, c = std::cos(w), alpha = std::sin(w) / std::sqrt(2.0), a0 = 1 + alpha;
    const double b = high ? (1 + c) / 2 : (1 - c) / 2;
    return {b / a0, (high ? -2 : 2) * b / a0, b / a0, -2 * c / a0, (1 - alpha) / a0};
  }
  void run(std::vector<double>& x) const {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : x) {
      const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1, x1 = v, y2 = y1, y1 = y;
      v = y;
    }
  }
};

// The crossover between a speaker's subwoofer and its head: fourth-order Linkwitz-Riley at
// 100 Hz, and the subwoofer's 25 Hz subsonic filter.
constexpr double CROSSOVER_HZ = 100.0;

std::vector<double> subwoofer_way(std::vector<double> h) {
  for (const auto& s : {Section::pass(false, CROSSOVER_HZ), Section::pass(false, CROSSOVER_HZ), Section::pass(true, 25.0)})
    s.run(h);
  return h;
}

std::vector<double> head_way(std::vector<double> h) {
  for (const auto& s : {Section::pass(true, CROSSOVER_HZ), Section::pass(true, CROSSOVER_HZ)}) s.run(h);
  return h;
}

// The level the demonstration plays a response at (10) times what this file holds is what the
// microphone records when the amplifiers play at their start-up volume: the direct sound of a
// speaker reaches it at this amplitude.
constexpr double RECORDED_DIRECT = 0.01;

bool write_response(const std::string& path, std::vector<double> h) {
  // Fade the last 10 ms so the response ends at zero.
  for (int i = N - 480; i < N; ++i) h[i] *= 0.5 + 0.5 * std::cos(M_PI * (i - (N - 480)) / 480.0);

  std::vector<std::uint8_t> b;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  append_u32(b, 4 + (8 + 40) + (8 + N * 4));
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  append_u32(b, 40);
  append_u16(b, 0xFFFE);        // extensible
  append_u16(b, 1);             // channels
  append_u32(b, RATE);
  append_u32(b, RATE * 4);      // byte rate
  append_u16(b, 4);             // block align
  append_u16(b, 32);            // bits per sample
  append_u16(b, 22);            // extension size
  append_u16(b, 32);            // valid bits
  append_u32(b, 0x4);           // front centre
  // IEEE float sub-format GUID 00000003-0000-0010-8000-00AA00389B71
  const std::uint8_t guid[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  b.insert(b.end(), std::begin(guid), std::end(guid));
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  append_u32(b, N * 4);
  for (double v : h) {
    float f = static_cast<float>(RECORDED_DIRECT * v);
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    append_u32(b, bits);
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

// One speaker in its room: its subwoofer's response, then its head's, from one room response so
// that the two ways keep their levels and add up to the whole speaker.
bool make_speaker(const std::string& dir, int first_file, const Room& room) {
  const auto h = room_response(room);
  const auto name = [&](int i) { return dir + "/demo-room-" + std::to_string(i) + ".wav"; };
  return write_response(name(first_file), subwoofer_way(h)) && write_response(name(first_file + 1), head_way(h));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_assets <assets folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::ifstream in(dir + "/fonts/NunitoSans_400Regular.ttf", std::ios::binary);
  std::vector<unsigned char> font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (font.empty()) {
    std::fprintf(stderr, "the brand font is missing under %s/fonts\n", dir.c_str());
    return 1;
  }
  // The left and the right speaker of one room, each measured at the listening position.
  const Room left{0x51A7E1, 2.9, {3.6, 4.4, 5.1, 7.9, 8.6}, 0.38, {{{42.0, 5.0, 0.22}, {68.0, 2.5, 0.15}}}};
  const Room right{0x51A7E2, 3.1, {3.7, 4.1, 5.3, 8.1, 9.2}, 0.38, {{{42.0, 4.0, 0.22}, {71.0, 3.0, 0.14}}}};
  bool ok = make_icon(dir) && make_logo(dir, font, false) && make_logo(dir, font, true) &&
            make_mic_guide(dir, font);
  ok = ok && make_speaker(dir, 1, left) && make_speaker(dir, 3, right);
  if (!ok) {
    std::fprintf(stderr, "could not write the assets\n");
    return 1;
  }
  return 0;
}
