/*
 * Defines the stream interfaces' destructors out of line, plus default attach operations that
 * ignore their argument, even null, and return false unless an implementing stream overrides them.
 */
#include "meridel/host/PlatformIO.h"

namespace vellor::platform::core::io {

IDataAttachment::~IDataAttachment() = default;

IDataReader::~IDataReader() = default;
bool IDataReader::detachFromRead(IDataAttachment*) { return false; }
bool IDataReader::reattachToRead(IDataAttachment*) { return false; }

IDataReadStream::~IDataReadStream() = default;
IDataWriter::~IDataWriter() = default;
IDataWriteStream::~IDataWriteStream() = default;

IDataStream::IDataStream() = default;
IDataStream::~IDataStream() = default;

}  // namespace vellor::platform::core::io
