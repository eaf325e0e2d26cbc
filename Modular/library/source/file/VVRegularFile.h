/// A file opened for reading only when it is a regular file (after
/// symbolic links): the open never blocks (a FIFO does not wait for a
/// writer, a device is refused before anything is read). The descriptor is
/// closed when the object goes. One thread at a time.
#pragma once

#include <string>

class VVRegularFile {
public:
    /// Opens path for reading; isOpen() is false when it cannot be opened or
    /// is not a regular file.
    explicit VVRegularFile(const char* path);
    VVRegularFile(const VVRegularFile&) = delete;
    VVRegularFile& operator=(const VVRegularFile&) = delete;
    ~VVRegularFile();

    bool isOpen() const noexcept { return mDescriptor >= 0; }
    /// The open descriptor (blocking again, as reads of a regular file are),
    /// or -1; it stays this object's.
    int descriptor() const noexcept { return mDescriptor; }
    /// Appends the rest of the file to content. False when it is not open, a
    /// read fails or memory runs out.
    bool readAll(std::string& content);

private:
    int mDescriptor = -1;
};
