// SPDX-License-Identifier: GPL-3.0-or-later
// Windows half of PhysicalDisk: the drive, or an image file, opened without any buffering, so
// every transfer is whole, sector-aligned sectors from sector-aligned memory, and reading back
// reads the drive or the file itself, never the system's cached copy.
#include "DiskIO/device/RawDevice.h"
#include "DiskIO/device/Win32DiskSize.h"
#include "DiskIO/format/Bytes.h"
#include "DiskIO/format/DiskErrors.h"

#include <cstring>
#include <malloc.h>
#include <windows.h>

namespace {

DiskIOError lastError(const std::string& what, const std::string& path) {
    return DiskIOError(what + " " + path + ": Windows error " + std::to_string(GetLastError()));
}

// Sector-aligned scratch memory, as unbuffered transfers require.
class AlignedBuffer {
  public:
    explicit AlignedBuffer(std::size_t n)
        : n_(n), p_(static_cast<std::uint8_t*>(_aligned_malloc(n ? n : SECTOR_SIZE, 4096))) {
        if (!p_)
            throw std::bad_alloc();
    }
    ~AlignedBuffer() { _aligned_free(p_); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    std::uint8_t* data() { return p_; }
    std::size_t size() const { return n_; }

  private:
    std::size_t n_;
    std::uint8_t* p_;
};

class Win32Device final : public RawDevice {
  public:
    Win32Device(const std::string& path, OpenMode mode)
        : path_(path), writable_(mode != OpenMode::ReadOnly) {
        const DWORD access =
            mode == OpenMode::ReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
        handle_ =
            CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_RANDOM_ACCESS, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE)
            throw lastError("Could not open", path);
    }
    ~Win32Device() override { CloseHandle(handle_); }

    void read(std::uint64_t offset, std::uint8_t* into, std::size_t n) override {
        AlignedBuffer buffer(roundUp(n));
        readSectors(offset, buffer);
        std::memcpy(into, buffer.data(), n);
    }

    // A tail that is not a whole sector is merged into the sector it ends in.
    void write(std::uint64_t offset, const std::uint8_t* from, std::size_t n) override {
        AlignedBuffer buffer(roundUp(n));
        if (n % SECTOR_SIZE != 0) {
            AlignedBuffer last(SECTOR_SIZE);
            readSectors(offset + buffer.size() - SECTOR_SIZE, last);
            std::memcpy(buffer.data() + buffer.size() - SECTOR_SIZE, last.data(), SECTOR_SIZE);
        }
        std::memcpy(buffer.data(), from, n);
        seek(offset);
        std::size_t done = 0;
        while (done < buffer.size()) {
            DWORD put = 0;
            if (!WriteFile(handle_, buffer.data() + done, chunk(buffer.size() - done), &put,
                           nullptr) ||
                put == 0)
                throw lastError("Could not write", path_);
            done += put;
        }
    }

    // Nothing is buffered here, but the drive may still hold written sectors in its own cache:
    // a flush asks it to write them out, as fsync does elsewhere.
    void flush() override {
        if (writable_ && !FlushFileBuffers(handle_))
            throw lastError("Could not flush", path_);
    }

    std::uint64_t size() override {
        const std::int64_t bytes = getDriveSize(path_);
        if (bytes < 0)
            throw lastError("Could not find the size of", path_);
        return static_cast<std::uint64_t>(bytes);
    }

    // A byte far past any card's end stands for the medium: LockFileEx locks are mandatory,
    // and one over the sectors themselves would refuse the reads of every other handle. A
    // device that takes no byte-range locks at all has none to keep.
    bool tryLock() override {
        OVERLAPPED where{};
        where.Offset = LOCK_OFFSET_LOW;
        where.OffsetHigh = LOCK_OFFSET_HIGH;
        if (LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &where)) {
            locked_ = true;
            return true;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
            return false;
        return true;
    }

    void unlock() override {
        if (!locked_)
            return;
        locked_ = false;
        OVERLAPPED where{};
        where.Offset = LOCK_OFFSET_LOW;
        where.OffsetHigh = LOCK_OFFSET_HIGH;
        UnlockFileEx(handle_, 0, 1, 0, &where);
    }

  private:
    static constexpr DWORD LOCK_OFFSET_LOW = 0xFFFFFFFEu;
    static constexpr DWORD LOCK_OFFSET_HIGH = 0x7FFFFFFFu;

    static std::size_t roundUp(std::size_t n) {
        return (n + SECTOR_SIZE - 1) / SECTOR_SIZE * SECTOR_SIZE;
    }
    static DWORD chunk(std::size_t n) { return static_cast<DWORD>(n < (1u << 30) ? n : 1u << 30); }

    void seek(std::uint64_t offset) {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN))
            throw lastError("Could not seek in", path_);
    }

    void readSectors(std::uint64_t offset, AlignedBuffer& buffer) {
        seek(offset);
        std::size_t done = 0;
        while (done < buffer.size()) {
            DWORD got = 0;
            if (!ReadFile(handle_, buffer.data() + done, chunk(buffer.size() - done), &got,
                          nullptr))
                throw lastError("Could not read", path_);
            if (got == 0)
                throw DiskIOError("Could not read " + path_ + ": it ends at byte " +
                                  std::to_string(offset + done) + ", before the sectors asked for");
            done += got;
        }
    }

    std::string path_;
    bool writable_;
    bool locked_ = false;
    HANDLE handle_;
};

} // namespace

std::unique_ptr<RawDevice> openWin32Device(const std::string& path, OpenMode mode) {
    return std::make_unique<Win32Device>(path, mode);
}
