// board::Store: the handle on one board folder and the only code that writes inside it.
//
// A board folder holds board.json, "images" (pictures under content names), "backups" (one
// copy of board.json per day, the seven newest kept) and, only after a document failed to
// parse, "board.json.unreadable-backup". A board.json that cannot be read or parsed is never
// written over and none of its pictures is deleted: load_error stays set for the life of the
// store. One process at a time edits a board: the store holds an advisory lock on the folder,
// and a store opened while another process holds it saves and collects nothing. Everything here
// runs on the caller's thread.
#pragma once

#include "board/document.hpp"
#include "board/model.hpp"
#include "util/result.hpp"

#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace board {

// The wall clock the store reads for "today"; tests replace it to cross days without waiting.
using Clock = std::function<std::chrono::system_clock::time_point()>;

class Store {
public:
    std::filesystem::path root;             // the board folder
    std::optional<std::string> load_error;  // set while the document on disk could not be read or parsed
    Clock clock = [] { return std::chrono::system_clock::now(); };
    // The longest board.json load reads, and so the longest serialise makes: a board whose
    // document would not load again is never written. Tests set a small one.
    std::uint64_t document_limit = max_document_bytes;

    // Creates root/images with every missing parent; the error text of that when it fails. Takes
    // the board's lock, shared by every store of this process on the same folder; when another
    // process holds it the store opens anyway but is open_elsewhere().
    static util::Result<Store> open(std::filesystem::path root);

    // Another process had the board open when this store was opened: save and collect_garbage do
    // nothing for the life of the store.
    bool open_elsewhere() const { return open_elsewhere_; }
    // Whether save writes: no load error and the board not open elsewhere.
    bool keeps_changes() const { return !load_error && !open_elsewhere_; }

    // The board of board.json: the empty board when there is none, or when it cannot be read
    // or parsed (then load_error is set and "quillmere: ..." goes to standard error). One that
    // is no regular file (a FIFO, a device) counts as unreadable at once, never waited on.
    // Duplicate item ids and a next_id not above the ids in use are repaired on the way in.
    Board load();

    // Writes board.json through "board.json.tmp" (flushed to disk, then renamed), after copying
    // the previous document to backups/<date of its last change>.json on the first save of a
    // later day. Succeeds without writing while load_error is set.
    util::Status save(const Board& board);
    // save in two halves, so the write can run on another thread: the document's bytes (none
    // while load_error is set: nothing is to be written; an error when they pass
    // document_limit, saying by how much), then the write itself, which touches
    // only the folder at `root` and reads `clock`. saved() records the write's outcome here.
    util::Result<std::optional<std::string>> serialise(const Board& board) const;
    static util::Status write(const std::filesystem::path& root, const Clock& clock, std::string_view doc);
    void saved(bool ok) { last_save_failed_ = !ok; }

    // Stores picture bytes once under their content name "{:016x}.{ext}" and returns the name.
    util::Result<std::string> import(std::span<const std::uint8_t> bytes, std::string_view ext);
    // A name store_picture gave for this folder on another thread counts as this store's import:
    // once the board no longer names it, collect_garbage takes it away like any other.
    void imported(std::string name) { imported_.insert(std::move(name)); }

    // Date texts "YYYY-MM-DD" of the backups, newest first; empty when there are none.
    std::vector<std::string> backups() const;
    // The board of one backup, or none when it cannot be read or parsed.
    std::optional<Board> load_backup(std::string_view date) const;

    // Keeps the bytes of a board.json that failed to load under "board.json.unreadable-backup"
    // (or "board.json.unreadable-backup-<n>" when that name holds other bytes) and clears
    // load_error, so that a restored backup can be saved over it. Succeeds at once, doing
    // nothing, without a load error or while the board is open elsewhere; on failure the error
    // stays set.
    util::Status set_aside_unreadable();

    // Deletes the content-named files in "images" that neither the board, nor board.json on
    // disk, nor any backup names. Does nothing while the store keeps no changes, after a failed
    // save, or when any of those documents cannot be read. Deletes only regular files inside the
    // board folder: nothing through a linked "images" and no links. Keeps a picture newer than
    // the last load that this store did not import (another process may have added it), and
    // one whose name a set-aside unreadable document holds, and one a PictureHold holds.
    void collect_garbage(const Board& board);

    // root/images/<file>, or none when `file` is not one plain file name (empty, "..", a
    // separator, a NUL): a board document can never point outside its "images" folder.
    std::optional<std::filesystem::path> picture_path(std::string_view file) const;

private:
    struct Lock;
    std::optional<std::unordered_set<std::string>> names_in_use(const Board& board) const;
    bool last_save_failed_ = false;
    bool open_elsewhere_ = false;
    std::shared_ptr<const Lock> lock_;
    std::chrono::system_clock::time_point loaded_at_;  // open, then each load, by the real clock
    std::unordered_set<std::string> imported_;         // every name import gave
};

// The pictures a job reads while it runs (a PNG export, a contact sheet): collect_garbage, on
// any store of the board folder, keeps them for as long as the hold lives, so the job finishes
// with the pictures it started with. A picture spared so goes with a later collection. Taken
// on the thread that starts the job, before it starts; it may end on any thread.
class PictureHold {
public:
    PictureHold(const std::filesystem::path& board_dir, const std::vector<Item>& items);
    ~PictureHold() { release(); }
    PictureHold(PictureHold&& other) noexcept;
    PictureHold(const PictureHold&) = delete;
    PictureHold& operator=(const PictureHold&) = delete;
    PictureHold& operator=(PictureHold&&) = delete;

    // Lets the pictures go before the hold itself ends: a job does so before it reports, so a
    // clean-up run by whoever hears the report may take them.
    void release();

    struct Folder {
        std::uint64_t device = 0, inode = 0;
        auto operator<=>(const Folder&) const = default;
    };

private:
    std::optional<Folder> images_;  // none when there is no "images" folder to collect in
    std::vector<std::string> names_;
};

// The 64-bit FNV-1a hash of the bytes, the base of content names.
std::uint64_t content_hash(std::span<const std::uint8_t> bytes);
// "{:016x}.{ext}" of the bytes.
std::string content_name(std::span<const std::uint8_t> bytes, std::string_view ext);
// True for names of the form the store gives: 16 lower-case hex digits, ".", an extension.
bool is_content_name(std::string_view name);
// True when `file` is a single plain name that stays inside the folder it is joined to.
bool is_plain_file_name(std::string_view file);
// picture_path for any board folder (other boards' pictures are read by background jobs).
std::optional<std::filesystem::path> picture_path(const std::filesystem::path& board_dir, std::string_view file);

// Store::import for any board folder, safe on a worker: the file is whole on disk under its name,
// but the name itself is made durable only by flush_pictures. A board may name the picture once
// that has run.
util::Result<std::string> store_picture(const std::filesystem::path& board_dir, std::span<const std::uint8_t> bytes,
                                        std::string_view ext);
// Flushes the "images" folder of board_dir: once for any number of store_picture calls.
void flush_pictures(const std::filesystem::path& board_dir);

// Renumbers later duplicates of an item id and raises next_id above every item and group id.
// Returns true when anything changed.
bool repair_ids(Board& board);

// The extension for picture bytes from their signature, else from the source path's name.
std::optional<std::string> image_ext(std::span<const std::uint8_t> bytes,
                                     const std::optional<std::filesystem::path>& path = std::nullopt);

// The default board's folder: <data folder>/quillmere/default, or "quillmere-board" without a home.
std::filesystem::path default_board_dir();

}  // namespace board
