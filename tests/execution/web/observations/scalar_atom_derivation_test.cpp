#include "execution/web/observations/scalar_atom_derivation.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/public_evidence_fixture.hpp"

namespace vask::execution::web::observations {
namespace {

using Error = ResearchScalarAtomError;
using retrieval::PublicSourceEvidence;
using test_support::public_evidence;

constexpr const char* kEvidenceId = "evidence_0123456789abcdef01234567";
constexpr const char* kRatingText = "Rated 4.6 out of 5 by 2,345 buyers, from $19.99.";

struct ExpectedAtom {
  ResearchScalarSyntax syntax;
  const char* value;
  const char* scale;  // nullptr: absent
  const char* unit;   // nullptr: absent
  std::uint32_t start;
  std::uint32_t end;
};

std::vector<ResearchScalarAtom> derive(const PublicSourceEvidence& evidence) {
  auto atoms = derive_research_scalar_atoms(kEvidenceId, evidence);
  EXPECT_TRUE(atoms.has_value()) << (atoms ? "" : message_of(atoms.error()));
  return atoms.value_or(std::vector<ResearchScalarAtom>{});
}

ResearchScalarLocator::TextSpan& span_of(ResearchScalarAtom& atom) {
  return std::get<ResearchScalarLocator::TextSpan>(atom.locator.alternative);
}

TEST(ScalarAtomDerivation, TakesFreeStandingScalarsInTextOrder) {
  using enum ResearchScalarSyntax;
  const struct {
    const char* text;
    std::vector<ExpectedAtom> atoms;
  } cases[] = {
      {kRatingText,
       {{out_of_scale, "4.6", "5", nullptr, 6, 18},
        {decimal, "2345", nullptr, nullptr, 22, 27},
        {currency, "19.99", nullptr, "$", 41, 47}}},
      {"Version 2.0.1", {}},
      {"2024-05-01", {}},
      {"-5 degrees", {{decimal, "-5", nullptr, nullptr, 0, 2}}},
      {"(2,345) reviews", {{decimal, "2345", nullptr, nullptr, 1, 6}}},
      {"(345) reviews", {{count, "345", nullptr, nullptr, 0, 5}}},
      {"$     5", {{decimal, "5", nullptr, nullptr, 6, 7}}},
      {"x-5", {{decimal, "5", nullptr, nullptr, 2, 3}}},
      {"No numbers here.", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto atoms = derive(public_evidence(c.text));
    ASSERT_EQ(atoms.size(), c.atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      const ExpectedAtom& want = c.atoms[i];
      const ResearchScalarAtom& atom = atoms[i];
      EXPECT_EQ(atom.syntax, want.syntax);
      EXPECT_EQ(atom.value.text(), want.value);
      EXPECT_EQ(atom.scale ? atom.scale->text() : "", want.scale ? want.scale : "");
      EXPECT_EQ(atom.unit.value_or(""), want.unit ? want.unit : "");
      EXPECT_EQ(atom.locator.alternative,
                (ResearchScalarLocator{ResearchScalarLocator::TextSpan{want.start, want.end}}
                     .alternative));
    }
  }
}

TEST(ScalarAtomDerivation, FillsTheAtomFromTheEvidence) {
  const PublicSourceEvidence evidence = public_evidence(kRatingText);
  const ResearchScalarAtom atom = derive(evidence).at(0);
  EXPECT_EQ(atom.schema_version, 1);
  EXPECT_EQ(atom.canonical_evidence_schema_version, 1);
  EXPECT_EQ(atom.evidence_normalization_version, 1);
  EXPECT_EQ(atom.scalar_parser_version, 1);
  EXPECT_EQ(atom.evidence_id, kEvidenceId);
  EXPECT_EQ(atom.canonical_source, canonical_source_identity_of(evidence));
  EXPECT_EQ(atom.source_digest, evidence.text_digest);
  EXPECT_FALSE(atom.provider.has_value());
  EXPECT_EQ(atom.retrieved_at_unix_ms, evidence.retrieved_at_unix_ms);
  EXPECT_EQ(atom.source_timestamp, evidence.source_timestamp);
}

// Expected identifiers: sha256sum over the compact preimage written out by hand.
TEST(ScalarAtomDerivation, IdentifiersMatchIndependentlyComputedDigests) {
  const auto atoms = derive(public_evidence(kRatingText));
  ASSERT_EQ(atoms.size(), 3u);
  EXPECT_EQ(atoms[0].atom_id,
            "scalar_atom_71f24091ed6bf83af024dacfff5bc2769822bf603d49c2010f2ed235b82c540f");
  EXPECT_EQ(atoms[2].atom_id,
            "scalar_atom_787709ec84f36222e344a52cf32ff18dc91c59a849bbd580d77064be26f487ee");
}

TEST(ScalarAtomDerivation, RefetchingKeepsIdentifiersAndUpdatesTimes) {
  const auto first = derive(public_evidence(kRatingText));
  EXPECT_EQ(derive(public_evidence(kRatingText)), first);

  const auto refetched = derive(
      public_evidence(kRatingText, "https://example.com/reviews", std::nullopt, 1710000000000));
  ASSERT_EQ(refetched.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(refetched[i].atom_id, first[i].atom_id);
    EXPECT_EQ(refetched[i].retrieved_at_unix_ms, 1710000000000u);
    EXPECT_FALSE(refetched[i].source_timestamp.has_value());
  }
}

std::string numbers(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(i) + " ";
  return text;
}

TEST(ScalarAtomDerivation, BoundsAndIdentityErrors) {
  PublicSourceEvidence tampered = public_evidence(kRatingText);
  tampered.text_digest = std::string(64, 'a');
  const struct {
    const char* name;
    std::string evidence_id;
    PublicSourceEvidence evidence;
    Error error;
  } cases[] = {
      {"seventeen numbers", kEvidenceId, public_evidence(numbers(17)),
       Error::AtomCountBoundExceeded},
      {"identifier of 321 bytes", std::string(321, 'a'), public_evidence(kRatingText),
       Error::InvalidEvidenceIdentity},
      {"identifier tested before the evidence", "evidence 1", tampered,
       Error::InvalidEvidenceIdentity},
      {"empty identifier", "", public_evidence(kRatingText), Error::InvalidEvidenceIdentity},
      {"evidence failing its integrity", kEvidenceId, tampered, Error::InvalidCanonicalEvidence},
      {"text over 256 KiB", kEvidenceId, public_evidence(std::string(262145, 'a')),
       Error::ParserByteBoundExceeded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto atoms = derive_research_scalar_atoms(c.evidence_id, c.evidence);
    ASSERT_FALSE(atoms.has_value());
    EXPECT_EQ(atoms.error(), c.error);
  }
  EXPECT_EQ(derive(public_evidence(numbers(16))).size(), 16u);
  EXPECT_EQ(derive(public_evidence(std::string(262144, 'a'))).size(), 0u);
}

TEST(ScalarAtomVerification, DerivedAtomsVerifyOneByOneAndAsAList) {
  for (const char* text : {kRatingText, "(345) reviews at 12% off, 3/4 full, 7 km away EUR 5"}) {
    SCOPED_TRACE(text);
    const PublicSourceEvidence evidence = public_evidence(text);
    const auto atoms = derive(evidence);
    for (const ResearchScalarAtom& atom : atoms) {
      EXPECT_TRUE(verify_research_scalar_atom(kEvidenceId, evidence, atom).has_value());
    }
    EXPECT_TRUE(verify_research_scalar_atoms(kEvidenceId, evidence, atoms).has_value());
  }
  EXPECT_TRUE(verify_research_scalar_atoms(kEvidenceId, public_evidence("none"), {}).has_value());
}

TEST(ScalarAtomVerification, RefusesEditedAtoms) {
  const PublicSourceEvidence evidence = public_evidence(kRatingText);
  const ResearchScalarAtom original = derive(evidence).at(2);  // "$19.99" at 41..47
  const std::string digest(64, 'b');
  const struct {
    const char* name;
    void (*edit)(ResearchScalarAtom&);
    Error error;
  } cases[] = {
      {"span moved one byte on",
       [](ResearchScalarAtom& a) { ++span_of(a).start_byte, ++span_of(a).end_byte; },
       Error::AtomMismatch},  // "19.99." reads as 19.99 and stops before the point
      {"span moved one byte back",
       [](ResearchScalarAtom& a) { --span_of(a).start_byte, --span_of(a).end_byte; },
       Error::InvalidLocator},
      {"span end cut one byte", [](ResearchScalarAtom& a) { --span_of(a).end_byte; },
       Error::InvalidLocator},
      {"span past the text", [](ResearchScalarAtom& a) { span_of(a).end_byte = 4000; },
       Error::InvalidLocator},
      {"value edited", [](ResearchScalarAtom& a) { a.value = *NormalizedDecimal::parse("19.98"); },
       Error::AtomMismatch},
      {"unit edited", [](ResearchScalarAtom& a) { a.unit = "USD"; }, Error::AtomMismatch},
      {"evidence id edited", [](ResearchScalarAtom& a) { a.evidence_id = "evidence_other"; },
       Error::AtomMismatch},
      {"retrieval time edited", [](ResearchScalarAtom& a) { ++a.retrieved_at_unix_ms; },
       Error::AtomMismatch},
      {"source timestamp dropped", [](ResearchScalarAtom& a) { a.source_timestamp.reset(); },
       Error::AtomMismatch},
      {"version edited", [](ResearchScalarAtom& a) { a.scalar_parser_version = 2; },
       Error::AtomMismatch},
      {"identifier edited",
       [](ResearchScalarAtom& a) { a.atom_id = "scalar_atom_" + std::string(64, 'c'); },
       Error::InvalidAtomIdentity},
      {"malformed provider",
       [](ResearchScalarAtom& a) {
         a.provider =
             ResearchScalarProvider{"bad id!",
                                    {ResearchScalarProviderProvenance::AuthoritativeFirstParty{
                                        "contract", std::string(64, 'b')}}};
       },
       Error::InvalidAtomIdentity},
      {"well-formed provider",
       [](ResearchScalarAtom& a) {
         a.provider =
             ResearchScalarProvider{"reviews",
                                    {ResearchScalarProviderProvenance::AuthoritativeFirstParty{
                                        "contract", std::string(64, 'b')}}};
       },
       Error::AtomMismatch},
      {"structured-field locator",
       [](ResearchScalarAtom& a) {
         a.locator.alternative =
             ResearchScalarLocator::StructuredField{"/price", std::string(64, 'b')};
       },
       Error::StructuredFieldRequiresRecord},
      {"scale on a currency",
       [](ResearchScalarAtom& a) { a.scale = *NormalizedDecimal::parse("5"); },
       Error::InvalidAtomIdentity},
      {"percentage with a scale of 50",
       [](ResearchScalarAtom& a) {
         a.syntax = ResearchScalarSyntax::percentage;
         a.scale = *NormalizedDecimal::parse("50");
         a.unit = "%";
       },
       Error::InvalidAtomIdentity},
      {"negative count",
       [](ResearchScalarAtom& a) {
         a.syntax = ResearchScalarSyntax::count;
         a.value = *NormalizedDecimal::parse("-3");
         a.unit.reset();
       },
       Error::InvalidAtomIdentity},
      {"upper-case unit word",
       [](ResearchScalarAtom& a) {
         a.syntax = ResearchScalarSyntax::unit;
         a.unit = "Km";
       },
       Error::InvalidAtomIdentity},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResearchScalarAtom atom = original;
    c.edit(atom);
    const auto verified = verify_research_scalar_atom(kEvidenceId, evidence, atom);
    ASSERT_FALSE(verified.has_value());
    EXPECT_EQ(verified.error(), c.error);
  }
}

TEST(ScalarAtomVerification, RefusesEditedLists) {
  const PublicSourceEvidence evidence = public_evidence(kRatingText);
  const auto atoms = derive(evidence);
  ASSERT_EQ(atoms.size(), 3u);

  auto duplicated = atoms;
  duplicated.push_back(atoms[1]);
  auto dropped = atoms;
  dropped.erase(dropped.begin() + 1);
  auto swapped = atoms;
  std::swap(swapped[0], swapped[2]);
  std::vector<ResearchScalarAtom> seventeen(17, atoms[0]);
  const struct {
    const char* name;
    std::vector<ResearchScalarAtom> atoms;
    Error error;
  } cases[] = {
      {"an atom twice", duplicated, Error::InvalidAtomIdentity},
      {"an atom dropped", dropped, Error::AtomMismatch},
      {"two atoms swapped", swapped, Error::AtomMismatch},
      {"empty list of a text with scalars", {}, Error::AtomMismatch},
      {"seventeen atoms", seventeen, Error::AtomCountBoundExceeded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto verified = verify_research_scalar_atoms(kEvidenceId, evidence, c.atoms);
    ASSERT_FALSE(verified.has_value());
    EXPECT_EQ(verified.error(), c.error);
  }
}

}  // namespace
}  // namespace vask::execution::web::observations
