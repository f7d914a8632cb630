// vask-document-reader: reads one PDF or legacy .xls file from stdin and writes what the document
// extractor needs as one JSON object on stdout: {"pageCount": n, "pages": [text, ...]} for "pdf",
// {"sheets": [{"name", "rows"}]} for "xls", or {"error": code}. It runs apart from the program
// so that a hostile file can end only this process, and it caps its own memory and CPU time.
#include <freexl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include <string>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"

namespace {

using vask::foundation::Json;

constexpr rlim_t kMemoryBytes = rlim_t{1} << 30;
constexpr rlim_t kCpuSeconds = 30;
// Page text beyond this total is not sent: the extractor keeps 256 KiB of Markdown at most.
constexpr std::size_t kMaxPageTextBytes = 8 * 1024 * 1024;
constexpr std::size_t kMaxSheets = 64;
constexpr unsigned kMaxRows = 201;
constexpr unsigned short kMaxColumns = 64;
constexpr std::size_t kMaxCellBytes = 4 * 4096;

void limit(int resource, rlim_t value) {
  const rlimit limits{value, value};
  setrlimit(resource, &limits);
}

void answer(const Json& value) {
  const std::string text = vask::foundation::write_compact_json(value);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

Json error(const char* code) { return Json{{"error", code}}; }

void ignore_poppler_message(const std::string&, void*) {}

Json read_pdf(const std::string& bytes) {
  poppler::set_debug_error_function(ignore_poppler_message, nullptr);
  std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!document) return error("pdf_unreadable");
  if (document->is_locked()) return error("pdf_locked");
  const int pages = document->pages();
  Json texts = Json::array();
  std::size_t total = 0;
  for (int i = 0; i < pages && total <= kMaxPageTextBytes; ++i) {
    std::unique_ptr<poppler::page> page(document->create_page(i));
    std::string text;
    if (page) {
      const poppler::byte_array utf8 =
          page->text(poppler::rectf(), poppler::page::physical_layout).to_utf8();
      text = vask::foundation::to_utf8_lossy(std::string_view(utf8.data(), utf8.size()));
    }
    total += text.size();
    texts.push_back(std::move(text));
  }
  return Json{{"pageCount", pages}, {"pages", std::move(texts)}};
}

// Days since 1899-12-30 of a proleptic Gregorian date (the workbook serial number).
long serial_day(int year, int month, int day) {
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days_since_epoch = static_cast<long>(era) * 146097 + doe - 719468;
  return days_since_epoch + 25569;
}

// FreeXL gives dates and times as text; the workbook reader's convention is the serial number.
std::optional<double> serial_of(const char* text, unsigned char type) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (type == FREEXL_CELL_DATE && std::sscanf(text, "%d-%d-%d", &year, &month, &day) == 3) {
    return static_cast<double>(serial_day(year, month, day));
  }
  if (type == FREEXL_CELL_DATETIME &&
      std::sscanf(text, "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) == 6) {
    return static_cast<double>(serial_day(year, month, day)) +
           (hour * 3600 + minute * 60 + second) / 86400.0;
  }
  if (type == FREEXL_CELL_TIME && std::sscanf(text, "%d:%d:%d", &hour, &minute, &second) == 3) {
    return (hour * 3600 + minute * 60 + second) / 86400.0;
  }
  return std::nullopt;
}

Json cell_json(const FreeXL_CellValue& cell) {
  switch (cell.type) {
    case FREEXL_CELL_INT:
      return cell.value.int_value;
    case FREEXL_CELL_DOUBLE:
      return cell.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: {
      const std::string_view text(cell.value.text_value);
      return vask::foundation::to_utf8_lossy(
          vask::foundation::cut_to_byte_limit(text, kMaxCellBytes));
    }
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      if (auto serial = serial_of(cell.value.text_value, cell.type)) return *serial;
      return vask::foundation::to_utf8_lossy(cell.value.text_value);
    default:
      return nullptr;
  }
}

bool has_value(const FreeXL_CellValue& cell) { return cell.type != FREEXL_CELL_NULL; }

Json read_sheet(const void* handle) {
  unsigned rows = 0;
  unsigned short columns = 0;
  if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) return nullptr;
  FreeXL_CellValue cell;
  std::optional<unsigned> first_row;
  unsigned short first_column = columns;
  unsigned short last_column = 0;
  for (unsigned r = 0; r < rows && (!first_row || r < *first_row + kMaxRows); ++r) {
    for (unsigned short c = 0; c < columns; ++c) {
      if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) return nullptr;
      if (!has_value(cell)) continue;
      if (!first_row) first_row = r;
      first_column = std::min(first_column, c);
      last_column = std::max(last_column, c);
    }
  }
  Json out = Json::array();
  if (!first_row) return out;
  const unsigned short width =
      std::min<unsigned short>(kMaxColumns, static_cast<unsigned short>(last_column - first_column + 1));
  for (unsigned r = *first_row; r < rows && r < *first_row + kMaxRows; ++r) {
    Json row = Json::array();
    bool any = false;
    for (unsigned short c = first_column; c < first_column + width; ++c) {
      if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) return nullptr;
      any = any || has_value(cell);
      row.push_back(cell_json(cell));
    }
    if (any) out.push_back(std::move(row));
  }
  return out;
}

Json read_xls(const std::string& bytes) {
  const char* folder = std::getenv("TMPDIR");
  std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                     "/vask-document-reader-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return error("xls_unreadable");
  bool written = true;
  for (std::size_t done = 0; done < bytes.size() && written;) {
    const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
    written = count > 0;
    if (written) done += static_cast<std::size_t>(count);
  }
  close(fd);
  const void* handle = nullptr;
  const int opened = written ? freexl_open(path.c_str(), &handle) : -1;
  unlink(path.c_str());
  if (opened != FREEXL_OK) {
    if (handle != nullptr) freexl_close(handle);
    return error("xls_unreadable");
  }
  unsigned sheet_count = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheet_count) != FREEXL_OK) {
    freexl_close(handle);
    return error("xls_unreadable");
  }
  Json sheets = Json::array();
  for (unsigned short s = 0; s < sheet_count && sheets.size() < kMaxSheets; ++s) {
    const char* name = nullptr;
    if (freexl_get_worksheet_name(handle, s, &name) != FREEXL_OK ||
        freexl_select_active_worksheet(handle, s) != FREEXL_OK) {
      freexl_close(handle);
      return error("xls_sheet_unreadable");
    }
    Json rows = read_sheet(handle);
    if (rows.is_null()) {
      freexl_close(handle);
      return error("xls_sheet_unreadable");
    }
    sheets.push_back(Json{{"name", vask::foundation::to_utf8_lossy(name ? name : "")},
                          {"rows", std::move(rows)}});
  }
  freexl_close(handle);
  return Json{{"sheets", std::move(sheets)}};
}

}  // namespace

int main(int argc, char** argv) {
  limit(RLIMIT_AS, kMemoryBytes);
  limit(RLIMIT_CPU, kCpuSeconds);
  limit(RLIMIT_CORE, 0);
  if (argc != 2) return 2;
  const std::string mode = argv[1];
  std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (mode == "pdf") {
    answer(read_pdf(bytes));
  } else if (mode == "xls") {
    answer(read_xls(bytes));
  } else {
    return 2;
  }
  return 0;
}
