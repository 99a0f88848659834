// A board that holds every kind of card and every optional key.
#pragma once

#include "board/model.hpp"
#include "support/items.hpp"

namespace fixture {

inline board::Board every_key_board() {
    using namespace board;
    // Items take ids 1 to 10 and img.group takes 11, so next_id, at 12, is one past the largest
    // number in use. A card added here needs both a fresh id and a higher next_id.
    Board b;
    b.view = {{-120.5f, 64.0f}, 0.75f};
    b.next_id = 12;
    b.window = {0.6f, true};
    // The text holds a non-ASCII sign, double quotes and a line break, which a writer of the
    // document has to escape or encode to get them back unchanged.
    b.watermark = {"© studio \"K\"\n2026", WatermarkPosition::Tiled, 0.35f, true};
    b.export_dir = std::filesystem::path("/home/ana/Pictures/exports");
    b.watch = WatchFolder{"/home/ana/Incoming", {"a.png", "b.jpg"}, {"old.png"}, 9, {12.5f, 0.0f, 3.0f}};
    b.contact = {4, contact::Paper::A4};
    // Slots 1 and 3 are set with nothing between them, so a reader that closed up the gap would
    // give a board that differs.
    b.saved_views[1] = {{0.0f, 0.0f}, 1.0f};
    b.saved_views[3] = {{10.0f, -20.0f}, 2.5f};

    Item img;
    img.id = 1;
    img.file = "3f2a9c.png";
    img.pos = {10.0f, 20.0f};
    img.size = {400.0f, 300.0f};
    img.rotation = 1;
    img.flip_x = true;
    img.grayscale = true;
    img.analysis = Analysis::Values5;
    img.guide = Guide::GoldenSpiral;
    img.guide_orientation = 2;
    img.crop = {0.1f, 0.2f, 0.9f, 0.8f};
    img.locked = true;
    img.pinned = Rect4{5.0f, 6.0f, 200.0f, 150.0f};
    img.tags = {"portrait", "rim light"};
    img.marks = {Mark{MarkShape::Arrow, {{0.1f, 0.1f}, {0.5f, 0.6f}}, 2},
                 Mark{MarkShape::Pen, {{0.2f, 0.3f}, {0.25f, 0.35f}, {0.3f, 0.3f}}, 7}};
    img.caption = "Portrait study, 1885 — «rim light»";
    img.group = 11;
    img.vanishing = {{-0.5f, 0.4f}, {1.7f, 0.45f}};
    img.adjust = {10, -20, 100};
    b.items.push_back(img);

    // x is id * 100, so card 2 lands at 200 and card 10 at 1000. The lambda pushes straight into
    // b, in the order of the calls.
    auto card = [&](std::uint64_t id, Kind k) {
        b.items.push_back(
            support::card(id, std::move(k)).at({static_cast<float>(id) * 100.0f, 0.0f}).size({200.0f, 120.0f}));
    };
    card(2, Kind::Palette{{{255, 0, 16}, {1, 2, 3}}});
    card(3, Kind::Note{"Buy cadmium red\n\ttwo tubes", 3});
    card(4, Kind::Frame{"Hands"});
    card(5, Kind::Placeholder{"Front view"});
    card(6, Kind::File{"/home/ana/refs/skull.blend", false});
    card(7, Kind::File{"/home/ana/refs", true});
    card(8, Kind::Drawing{Mark{MarkShape::Circle, {{0.0f, 0.0f}, {1.0f, 1.0f}}, 1}});
    card(9, Kind::Link{"https://www.example.org/watch?v=abc", "A page"});
    card(10, Kind::Image{});
    // back() is the Image card pushed just above, so a card added between the two lines would take
    // this file name instead.
    b.items.back().file = "ab12.gif";
    return b;
}

}  // namespace fixture
