// libFuzzer target: the typed reader on stored text and on parsed values.
#include "platform/json_reader.hpp"
#include "support/json_test_record.hpp"

#include <cstdlib>
#include <string_view>

namespace {

using brevalon::testing::Rec;
const brevalon::json::RecordSpec<Rec>& spec() { return brevalon::testing::rec_spec(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace json = brevalon::json;
  // Borrows the fuzzer's buffer, which has no terminating NUL and may hold NUL bytes or be empty,
  // so only size bounds it.
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto rec = json::read_record_text(text, spec());
  if (rec) {
    // What is written reads back to the same text.
    const std::string once = json::write_record(*rec, spec());
    auto again = json::read_record_text(once, spec());
    // The input is not compared, only the first written text with the second.
    if (!again || json::write_record(*again, spec()) != once) std::abort();
  } else {
    const auto& e = rec.error();
    // A refusal of text must carry a message and a position whose line is not 0.
    if (e.message.empty() || !e.has_position || e.line == 0) std::abort();
  }

  auto value = json::parse_text(text);
  if (value) {
    // A value has no source text, so here an error with a position aborts, the reverse of the text
    // path above.
    auto from_value = json::read_record(*value, spec());
    if (from_value)
      (void)json::write_record(*from_value, spec());
    else if (from_value.error().has_position)
      std::abort();
    (void)json::describe(*value);
  }
  return 0;
}
