#include "execution/compilers/deliverables/deliverable_executor.hpp"

#include "a6_tools/paths.hpp"
#include "execution/compilers/deliverables/deliverable_destination.hpp"
#include "execution/compilers/deliverables/resolved_deliverable_arguments.hpp"
#include "execution/compilers/docx_compiler/docx_compile.hpp"
#include "execution/compilers/xlsx_compiler/xlsx_compile.hpp"
#include "foundation/digest.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::compilers {
namespace {

namespace fs = std::filesystem;
using foundation::Json;

struct Compiled {
  std::string bytes;
  std::string_view format;
  std::string_view compiler_id;
  Json kind_members = Json::object();  // the members after openedInOffice
};

std::unexpected<direct::NativeExecutionFailure> failed(std::string_view code,
                                                       bool outcome_unknown = false) {
  return std::unexpected(failure(code, outcome_unknown));
}

std::expected<Compiled, direct::NativeExecutionFailure> compile(
    const ResolvedDeliverableArguments& arguments) {
  if (const auto* docx = std::get_if<ResolvedExecutiveDocx>(&arguments)) {
    auto compiled = docx_compiler::compile(docx->title, docx->sections, docx->source_links);
    if (!compiled) return failed("deliverable_docx_compilation_failed");
    Compiled out{std::move(compiled->bytes), "docx", kDocxCompilerId};
    out.kind_members["pageBreakCount"] = compiled->page_break_count;
    return out;
  }
  const auto& xlsx = std::get<ResolvedFinancialXlsx>(arguments);
  auto compiled = xlsx_compiler::compile(xlsx.primary_sheet, xlsx.additional_sheets);
  if (!compiled) return failed("deliverable_xlsx_compilation_failed");
  Compiled out{std::move(compiled->bytes), "xlsx", kXlsxCompilerId};
  out.kind_members["sheetCount"] = compiled->sheet_count;
  out.kind_members["formulaCount"] = compiled->formula_count;
  out.kind_members["formulaResults"] = foundation::write_json_value(compiled->formula_results);
  return out;
}

const std::string& destination_of(const ResolvedDeliverableArguments& arguments) {
  return std::visit([](const auto& kind) -> const std::string& { return kind.destination_path; },
                    arguments);
}

bool open_requested(const ResolvedDeliverableArguments& arguments) {
  return std::visit([](const auto& kind) { return kind.open_after_create; }, arguments);
}

}  // namespace

std::expected<Json, direct::NativeExecutionFailure> DeliverableExecutor::execute(
    const effects::EffectDescriptorV0&, const arguments::ResolvedExecutionArguments& call) const {
  auto arguments = read_resolved_deliverable(call.value);
  if (!arguments) return failed("deliverable_arguments_invalid");
  auto compiled = compile(*arguments);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  if (compiled->bytes.size() > a6_tools::paths::kNativeByteBound) {
    return failed("deliverable_output_too_large");
  }
  const std::string digest = foundation::sha256_hex(compiled->bytes);
  const std::string& destination = destination_of(*arguments);
  const fs::path path(destination);

  auto identity = a6_tools::paths::create_exclusive(path, compiled->bytes);
  if (!identity) return failed("deliverable_create_failed");
  auto reread = a6_tools::paths::sha256_file_bound(path, *identity);
  if (!reread) return failed("deliverable_reopen_failed", true);
  if (*reread != digest) return failed("deliverable_digest_mismatch", true);

  bool opened = false;
  bool open_failed = false;
  if (open_requested(*arguments)) {
    opened = opener_ && opener_(compiled->format, path).has_value();
    open_failed = !opened;
  }
  const std::string display_name = path.filename().string();
  if (display_name.empty() || !foundation::is_valid_utf8(display_name)) {
    return failed("deliverable_filename_invalid", true);
  }

  Json result = Json::object();
  result["canonicalPath"] = destination;
  result["format"] = std::string(compiled->format);
  result["byteCount"] = static_cast<std::uint64_t>(compiled->bytes.size());
  result["contentSha256"] = digest;
  result["artifactId"] = deliverable_artifact_id(destination, digest);
  result["displayName"] = display_name;
  result["created"] = true;
  result["reopened"] = true;
  result["compilerId"] = std::string(compiled->compiler_id);
  result["openedInOffice"] = opened;
  if (open_failed) result["officeOpenFailureCode"] = std::string(kViewerOpenFailed);
  for (auto member = compiled->kind_members.begin(); member != compiled->kind_members.end();
       ++member) {
    result[member.key()] = member.value();
  }
  return result;
}

}  // namespace vask::execution::compilers
