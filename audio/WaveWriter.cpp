// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/WaveWriter.h"

#include "DiskIO/system/FollowLinks.h"
#include "DiskIO/system/Interruption.h"
#include "audio/CardAudio.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QVariant>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sndfile.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

// libsndfile writes through the temporary file by these calls.
QIODevice& device(void* user) {
    return *static_cast<QIODevice*>(user);
}
sf_count_t vioLength(void* user) {
    return device(user).size();
}
sf_count_t vioSeek(sf_count_t offset, int whence, void* user) {
    QIODevice& d = device(user);
    const qint64 base = whence == SEEK_CUR ? d.pos() : whence == SEEK_END ? d.size() : 0;
    return d.seek(base + offset) ? d.pos() : -1;
}
sf_count_t vioRead(void* data, sf_count_t count, void* user) {
    const qint64 got = device(user).read(static_cast<char*>(data), count);
    return got < 0 ? 0 : got;
}
// The reason of a failed write (a full disk) is kept: libsndfile seeks afterwards, and a seek
// clears the device's error.
constexpr const char* WRITE_ERROR = "writeError";
sf_count_t vioWrite(const void* data, sf_count_t count, void* user) {
    QIODevice& d = device(user);
    errno = 0;
    const qint64 put = d.write(static_cast<const char*>(data), count);
    // A short write leaves the device without an error: the system's reason is in errno.
    const int error = errno;
    if (put < count && !d.property(WRITE_ERROR).isValid())
        d.setProperty(WRITE_ERROR,
                      error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : d.errorString());
    return put < 0 ? 0 : put;
}
sf_count_t vioTell(void* user) {
    return device(user).pos();
}
SF_VIRTUAL_IO virtualIO{vioLength, vioSeek, vioRead, vioWrite, vioTell};

// Unbuffered: the data come in blocks of about 1.5 MiB, a second copy would only cost time.
class UnbufferedTemporaryFile : public QTemporaryFile {
  public:
    using QTemporaryFile::QTemporaryFile;
    bool openUnbuffered() { return open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
};

// What a newly created file gets: read and write for everyone, less the user's umask.
std::filesystem::perms newFilePermissions() {
    namespace fs = std::filesystem;
#if defined(_WIN32)
    return fs::perms::owner_read | fs::perms::owner_write;
#else
    const mode_t mask = ::umask(0); // umask can only be read by setting it
    ::umask(mask);
    return static_cast<fs::perms>(0666 & ~mask);
#endif
}

} // namespace

WaveWriter::WaveWriter(const std::string& path) : path_(followLinks(path)) {
    const QFileInfo target(QString::fromStdString(path_));
    auto file = std::make_unique<UnbufferedTemporaryFile>(
        target.absoluteDir().absoluteFilePath("." + target.fileName() + ".XXXXXX"));
    if (!file->openUnbuffered())
        throw WaveWriteError(file->errorString().toStdString());
    file_ = std::move(file);
    SF_INFO info{};
    info.samplerate = CARD_SAMPLE_RATE;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    sound_ = sf_open_virtual(&virtualIO, SFM_WRITE, &info, file_.get());
    if (!sound_)
        throw WaveWriteError(sf_strerror(nullptr));
}

WaveWriter::~WaveWriter() {
    if (sound_)
        sf_close(sound_);
    // An uncommitted temporary file is removed with its object.
}

std::string WaveWriter::failure(const char* library) const {
    if (file_->property(WRITE_ERROR).isValid())
        return file_->property(WRITE_ERROR).toString().toStdString();
    if (file_->error() != QFileDevice::NoError)
        return file_->errorString().toStdString();
    return library;
}

void WaveWriter::writeRaw(ByteView bytes) {
    if (bytes.empty())
        return;
    const sf_count_t put =
        sf_write_raw(sound_, bytes.data(), static_cast<sf_count_t>(bytes.size()));
    if (put != static_cast<sf_count_t>(bytes.size()))
        throw WaveWriteError(failure(sf_strerror(sound_)));
    Interruption::countWrite();
}

void WaveWriter::commit() {
    const int closed = sf_close(sound_); // writes the final lengths into the header
    sound_ = nullptr;
    if (closed != 0 || file_->error() != QFileDevice::NoError ||
        file_->property(WRITE_ERROR).isValid())
        throw WaveWriteError(failure(sf_error_number(closed)));
    file_->close();
    // The file keeps the mode of the one it replaces; a new one gets what the user's umask
    // gives any new file (the temporary file was made private).
    namespace fs = std::filesystem;
    const std::string temporary = file_->fileName().toStdString();
    std::error_code ec;
    const fs::file_status existing = fs::status(path_, ec);
    fs::permissions(
        temporary,
        fs::exists(existing) ? existing.permissions() & fs::perms::mask : newFilePermissions(), ec);
    if (ec)
        throw WaveWriteError(ec.message());
    fs::rename(temporary, path_, ec);
    if (ec)
        throw WaveWriteError(ec.message());
    file_->setAutoRemove(false);
    file_.reset();
}
