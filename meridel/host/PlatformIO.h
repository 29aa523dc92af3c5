// Stand-in for the platform's stream interfaces, vellor::platform::core::io.
//
// IDataStream joins a reader face (IDataReadStream over IDataReader) and a
// writer face (IDataWriteStream over IDataWriter) in one object. The order of
// the virtual operations below is the binary interface of the platform and must
// not change: each face's table lists its destructor first, then the operations
// in the order declared here.
//
// The platform itself implements only the IDataStream constructor and
// destructor and IDataReader's attach operations; everything else is left to
// the implementing stream.
#pragma once

#include "meridel/host/HostExport.h"

#include <cstdint>

namespace vellor::platform::core::io {

// Where a seek counts from. Any other value may be passed; the implementing
// stream says what it does with it.
using SeekOrigin = std::int32_t;
inline constexpr SeekOrigin fromStart = 0;
inline constexpr SeekOrigin fromCursor = 1;
inline constexpr SeekOrigin fromEnd = 2;

// Something a reader can be detached onto and reattached from.
class MERIDEL_PLATFORM_IO_API IDataAttachment {
 public:
  virtual ~IDataAttachment();
};

class MERIDEL_PLATFORM_IO_API IDataReader {
 public:
  virtual ~IDataReader();
  virtual bool reservedReadA() = 0;
  virtual bool reservedReadB() = 0;
  virtual bool hasMoreData() = 0;
  virtual std::uint64_t read(void* destination, std::uint64_t n) = 0;
  virtual bool copyFromStart(void* destination, std::uint64_t n) = 0;
  // The platform's own operations; the stand-in attaches nothing and says so.
  virtual bool detachFromRead(IDataAttachment* attachment);
  virtual bool reattachToRead(IDataAttachment* attachment);
};

class MERIDEL_PLATFORM_IO_API IDataReadStream : public IDataReader {
 public:
  ~IDataReadStream() override;
  virtual std::uint64_t seekRead(std::int64_t offset, SeekOrigin origin) = 0;
  virtual std::uint64_t trySeekRead(std::int64_t offset, SeekOrigin origin) = 0;
  virtual bool clearRead() = 0;
};

class MERIDEL_PLATFORM_IO_API IDataWriter {
 public:
  virtual ~IDataWriter();
  virtual bool clearWrite() = 0;
  virtual bool reservedWriteA() = 0;
  virtual bool reservedWriteB() = 0;
  virtual std::uint64_t write(const void* source, std::uint64_t n) = 0;
  virtual bool reservedWriteC() = 0;
};

class MERIDEL_PLATFORM_IO_API IDataWriteStream : public IDataWriter {
 public:
  ~IDataWriteStream() override;
  virtual std::uint64_t seekWrite(std::int64_t offset, SeekOrigin origin) = 0;
  virtual std::uint64_t trySeekWrite(std::int64_t offset, SeekOrigin origin) = 0;
};

class MERIDEL_PLATFORM_IO_API IDataStream : public IDataReadStream, public IDataWriteStream {
 public:
  ~IDataStream() override;
  // Further reader-face operations; they follow clearRead in the reader table.
  virtual bool reservedReadC() = 0;
  virtual bool reservedReadD() = 0;

 protected:
  IDataStream();
  IDataStream(const IDataStream&) = default;
  IDataStream& operator=(const IDataStream&) = default;
};

}  // namespace vellor::platform::core::io
