#include "execution/receipts/native_receipt.hpp"

#include "execution/receipts/pretty_json.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::receipts {

foundation::Json receipt_json(const NativeReceipt& receipt) {
  return foundation::write_json_value(receipt);
}

std::string write_receipt_compact(const NativeReceipt& receipt) {
  return foundation::write_compact_json(receipt_json(receipt));
}

std::string write_receipt_pretty(const NativeReceipt& receipt, std::size_t indent_step,
                                 std::size_t depth) {
  return write_pretty_json(receipt_json(receipt), indent_step, depth);
}

void put_receipt_list(foundation::Json& object, std::string_view key,
                      std::span<const NativeReceipt> receipts) {
  foundation::Json list = foundation::Json::array();
  for (const NativeReceipt& receipt : receipts) list.push_back(receipt_json(receipt));
  object[std::string(key)] = std::move(list);
}

foundation::Result<NativeReceipt> read_receipt_text(std::string_view text) {
  const foundation::Result<foundation::Json> json = foundation::read_json(text);
  if (!json) return std::unexpected(json.error());
  return read_receipt_value(*json);
}

foundation::Result<NativeReceipt> read_receipt_bytes(std::span<const std::uint8_t> bytes) {
  return read_receipt_text(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

foundation::Result<NativeReceipt> read_receipt_value(const foundation::Json& json) {
  return foundation::read_json_value<NativeReceipt>(json);
}

std::string stored_receipt_digest(std::string_view stored_text) {
  return foundation::sha256_hex(stored_text);
}

}  // namespace vask::execution::receipts
