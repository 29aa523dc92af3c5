// A record class of a host's own. Built with RTTI it compiles (and must);
// built with -fno-rtti it must not, and the compiler says why (see
// envelope/Serialization.h).
#include <cstdint>
#include <string>

#include "meridel/envelope/Serialization.h"
#include "meridel/stream/Primitives.h"

namespace host_records {

std::string counterContent();

class Counter : public MeridelExtensionData::Serialization {
 public:
  Counter() = default;
  std::int32_t count = 0;

 private:
  void serialize(MeridelExtensionData::DataStream& stream) override {
    MeridelExtensionData::writeI32(stream.ioStream, count);
  }
  void deserialize(MeridelExtensionData::DataStream& stream) override {
    MeridelExtensionData::readI32(stream.ioStream, count);
  }
  int version() const override { return 0; }
};

std::string counterContent() { return Counter().GetContent(); }

}  // namespace host_records
