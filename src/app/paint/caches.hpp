// app::Caches: decoded pictures, thumbnails and animations kept for painting, with the
// receiving ends of the decode jobs that fill them, the notes' measured heights and the cards'
// drawing order and bounds.
#pragma once

#include "app/core/results.hpp"
#include "app/paint/anim.hpp"
#include "app/paint/card_index.hpp"
#include "app/paint/note_heights.hpp"
#include "app/paint/textures.hpp"
#include "jobs/channel.hpp"

#include <functional>

namespace app {

struct Caches {
    // `start` runs a decode job off the main thread; `wake` is called once per finished job.
    Caches(const std::function<void(std::function<void()>)>& start, const jobs::Wake& wake)
        : texture_results(jobs::make_channel<TextureResult>(wake).receiver),
          thumb_results(jobs::make_channel<ThumbResult>(wake).receiver),
          textures(start, texture_results.sender()),
          thumbs(start, thumb_results.sender()),
          anims(start, Clock::now(), wake) {}

    jobs::Receiver<TextureResult> texture_results;
    jobs::Receiver<ThumbResult> thumb_results;
    TextureCache textures;
    ThumbCache thumbs;
    anim::Anims anims;
    NoteHeights notes;
    CardIndex cards;

    // Closing: every picture still being read or decoded stops where it is.
    void stop_decodes() {
        textures.stop_decodes();
        thumbs.stop_decodes();
        anims.stop_decodes();
    }
};

}  // namespace app
