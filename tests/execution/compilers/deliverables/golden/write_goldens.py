#!/usr/bin/env python3
"""Writes the expected descriptors of the two Office deliverable capabilities, Word first, as one
compact JSON array (deliverable_descriptors.json), written by hand from the capability and schema
tables and independent of the code under test. Run it here; then
`sha256sum deliverable_descriptors.json`."""
import copy
import json

def obj(*members):
    return dict(members)

TEXT = obj(("type", "string"), ("minLength", 1), ("maxLength", 32000))
ROW_ID = obj(("type", "string"), ("pattern", "^[A-Za-z][A-Za-z0-9_]{0,127}$"))
SUM_OR_AVERAGE = obj(("enum", ["sum", "average"]))

def text():
    return copy.deepcopy(TEXT)

def row_id():
    return copy.deepcopy(ROW_ID)

def worksheet():
    header = obj(("oneOf", [
        text(),
        obj(("type", "object"), ("additionalProperties", False),
            ("required", ["label", "format"]),
            ("properties", obj(("label", text()),
                               ("format", obj(("enum", ["text", "number", "currency",
                                                        "percentage"])))))),
    ]))
    cell = obj(("type", ["string", "number", "boolean", "null"]))
    legacy = obj(
        ("type", "object"), ("additionalProperties", False),
        ("required", ["label", "operation", "columns"]),
        ("properties", obj(("label", text()), ("operation", copy.deepcopy(SUM_OR_AVERAGE)),
                           ("columns", obj(("type", "array"), ("minItems", 1), ("maxItems", 64),
                                           ("items", text()))))))
    aggregate = obj(
        ("type", "object"), ("additionalProperties", False),
        ("required", ["type", "column", "sourceRowIds"]),
        ("properties", obj(("type", obj(("const", "aggregate"))),
                           ("function", obj(("enum", ["sum", "average"]), ("default", "sum"))),
                           ("column", text()),
                           ("sourceRowIds", obj(("type", "array"), ("minItems", 1),
                                                ("maxItems", 5000), ("uniqueItems", True),
                                                ("items", row_id()))))))
    percentage = obj(
        ("type", "object"), ("additionalProperties", False),
        ("required", ["type", "column", "baseRowId", "percentage"]),
        ("properties", obj(("type", obj(("const", "percentage_of"))), ("column", text()),
                           ("baseRowId", row_id()),
                           ("percentage", obj(("type", "number"), ("exclusiveMinimum", 0),
                                              ("maximum", 100))))))
    total = obj(
        ("type", "object"), ("additionalProperties", False),
        ("required", ["type", "column", "rowIds"]),
        ("properties", obj(("type", obj(("const", "total_of"))), ("column", text()),
                           ("rowIds", obj(("type", "array"), ("minItems", 1), ("maxItems", 32),
                                          ("uniqueItems", True), ("items", row_id()))))))
    typed = obj(
        ("type", "object"), ("additionalProperties", False),
        ("required", ["rowId", "label", "calculation"]),
        ("properties", obj(("rowId", row_id()), ("label", text()),
                           ("calculation", obj(("oneOf", [aggregate, percentage, total]))))))
    return obj(
        ("type", "object"), ("additionalProperties", False),
        ("required", ["sheetName", "headers", "rows", "rowIds", "formulas", "note"]),
        ("properties", obj(
            ("sheetName", obj(("type", "string"), ("minLength", 1), ("maxLength", 31))),
            ("headers", obj(("type", "array"), ("minItems", 1), ("maxItems", 64),
                            ("items", header))),
            ("rows", obj(("type", "array"), ("minItems", 1), ("maxItems", 5000),
                         ("items", obj(("type", "array"), ("maxItems", 64), ("items", cell))))),
            ("rowIds", obj(("type", "array"), ("minItems", 1), ("maxItems", 5000),
                           ("items", row_id()),
                           ("description", "Stable source-row IDs in the same order as rows."))),
            ("formulas", obj(("type", "array"), ("maxItems", 32),
                             ("items", obj(("oneOf", [legacy, typed]))))),
            ("note", obj(("type", ["string", "null"]), ("minLength", 1), ("maxLength", 32000),
                         ("description",
                          "A visible disclosure or context note shown below the table."))))))

def workbook_schema():
    sheet = worksheet()
    properties = {name: copy.deepcopy(sheet["properties"][name])
                  for name in ["sheetName", "headers", "rows", "rowIds", "formulas"]}
    properties["note"] = obj(("type", ["string", "null"]), ("minLength", 1), ("maxLength", 32000))
    properties["outputFilename"] = obj(
        ("type", "string"), ("pattern", "^[^/\\\\]+\\.xlsx$"), ("maxLength", 255),
        ("description", "A descriptive new filename ending in .xlsx."))
    properties["additionalSheets"] = obj(("type", "array"), ("maxItems", 23), ("items", sheet))
    properties["openAfterCreate"] = obj(
        ("type", "boolean"), ("default", False),
        ("description", "Set true only when the user explicitly asks to open the completed "
                        "workbook. Opening uses the system default viewer."))
    return obj(("type", "object"), ("additionalProperties", False),
               ("required", ["sheetName", "headers", "rows", "rowIds", "formulas", "note",
                             "outputFilename", "additionalSheets", "openAfterCreate"]),
               ("properties", properties))

def document_schema():
    table = obj(("type", "object"), ("required", ["headers", "rows"]),
                ("properties", obj(
                    ("headers", obj(("type", "array"), ("minItems", 1), ("maxItems", 24),
                                    ("items", text()))),
                    ("rows", obj(("type", "array"), ("maxItems", 256),
                                 ("items", obj(("type", "array"), ("maxItems", 24),
                                               ("items", text()))))))))
    section = obj(("type", "object"), ("properties", obj(
        ("heading", obj(("type", "string"), ("minLength", 1), ("maxLength", 4096))),
        ("headingLevel", obj(("type", "integer"), ("minimum", 1), ("maximum", 3),
                             ("default", 1))),
        ("paragraphs", obj(("type", "array"), ("maxItems", 64), ("items", text()))),
        ("callout", text()),
        ("bullets", obj(("type", "array"), ("maxItems", 64), ("items", text()))),
        ("table", table),
        ("pageBreakBefore", obj(("type", "boolean"), ("default", False))))))
    return obj(("type", "object"), ("additionalProperties", False), ("properties", obj(
        ("title", obj(("type", "string"), ("minLength", 1), ("maxLength", 512))),
        ("sections", obj(("type", "array"), ("maxItems", 48),
                         ("description", "Use pageBreakBefore on the second and later sections "
                          "to represent an explicitly requested page-layout target. Structural "
                          "breaks do not establish rendered pagination."),
                         ("items", section))),
        ("contentMarkdown", obj(("type", "string"), ("minLength", 1), ("maxLength", 1536000),
                                ("description", "Plain markdown with H1 to H3 headings, "
                                 "blockquote callouts, bullet lists, and pipe tables."))),
        ("outputFilename", obj(("type", "string"), ("pattern", "^[^/\\\\]+\\.docx$"),
                               ("maxLength", 255),
                               ("description", "A descriptive new filename ending in .docx."))),
        ("pageCount", obj(("type", "integer"), ("minimum", 1), ("maximum", 12),
                          ("description", "A requested page-layout target represented with "
                           "structural page breaks. This is not an observed rendered page "
                           "count."))),
        ("openAfterCreate", obj(("type", "boolean"), ("default", False),
                                ("description", "Set true only when the user explicitly asks to "
                                 "open the completed document. Opening uses the system default "
                                 "viewer."))))))

def output_schema(word):
    properties = obj(
        ("canonicalPath", obj(("type", "string"))),
        ("format", obj(("type", "string"))),
        ("byteCount", obj(("type", "integer"))),
        ("contentSha256", obj(("type", "string"), ("pattern", "^[0-9a-f]{64}$"))),
        ("artifactId", obj(("type", "string"), ("pattern", "^artifact_[0-9a-f]{32}$"))),
        ("displayName", obj(("type", "string"), ("minLength", 1), ("maxLength", 255))),
        ("created", obj(("const", True))),
        ("reopened", obj(("const", True))),
        ("compilerId", obj(("type", "string"))),
        ("openedInOffice", obj(("type", "boolean"))),
        ("officeOpenFailureCode", obj(("enum", ["deliverable_viewer_open_failed"]))))
    required = ["canonicalPath", "format", "byteCount", "contentSha256", "artifactId",
                "displayName", "created", "reopened", "compilerId", "openedInOffice"]
    if word:
        properties["pageBreakCount"] = obj(("type", "integer"), ("minimum", 0))
        required.append("pageBreakCount")
    else:
        item = obj(("type", "object"), ("additionalProperties", False),
                   ("required", ["sheetName", "cell", "label", "operation", "column", "value",
                                 "format"]),
                   ("properties", obj(
                       ("sheetName", obj(("type", "string"), ("minLength", 1), ("maxLength", 31))),
                       ("cell", obj(("type", "string"), ("minLength", 2), ("maxLength", 16))),
                       ("label", obj(("type", "string"), ("minLength", 1), ("maxLength", 32000))),
                       ("operation", obj(("enum", ["sum", "average", "aggregate",
                                                   "percentage_of", "total_of"]))),
                       ("column", obj(("type", "string"), ("minLength", 1), ("maxLength", 32000))),
                       ("value", obj(("type", "number"))),
                       ("format", obj(("enum", ["text", "number", "currency", "percentage"]))))))
        properties["sheetCount"] = obj(("type", "integer"), ("minimum", 1))
        properties["formulaCount"] = obj(("type", "integer"), ("minimum", 0))
        properties["formulaResults"] = obj(("type", "array"), ("maxItems", 49152), ("items", item))
        required += ["sheetCount", "formulaCount", "formulaResults"]
    return obj(("type", "object"), ("additionalProperties", False), ("required", required),
               ("properties", properties))

def descriptor(capability, kind, description, model_schema, word):
    input_schema = model_schema()
    input_schema["properties"]["destinationRoot"] = obj(("type", "string"), ("minLength", 1),
                                                        ("maxLength", 8192))
    return obj(
        ("schemaVersion", 1), ("capabilityId", capability), ("routerDescription", description),
        ("inputSchema", input_schema), ("outputSchema", output_schema(word)),
        ("downstreamModelSchema", model_schema()),
        ("nativeExecutorId", "deliverables." + kind + ".native.v1"),
        ("resourceResolverId", capability + ".resolver.v1"),
        ("postconditionVerifierId", "deliverables." + kind + ".postcondition.v1"),
        ("idempotencyStrategy", "resolved_arguments_effect_digest_exactly_once"),
        ("receiptRendererId", capability + ".receipt.v1"),
        ("localizationKeys", ["capabilities.deliverables." + kind + ".title",
                              "capabilities.common.progress", "capabilities.common.complete",
                              "capabilities.common.failed"]),
        ("requiredPlatformPermissions", ["macos.files_and_folders"]),
        ("effectMetadataInputs", ["operation", "canonical_resources", "destinations",
                                  "reversibility", "origin_turn_id", "proposed_action_id",
                                  "resolved_argument_digest"]))

descriptors = [
    descriptor("deliverables.export_executive_docx", "docx",
               "Compile one executive-ready Microsoft Word document with a title, H1 to H3 "
               "hierarchy, callout boxes, bullets, styled tables, and explicit page breaks.",
               document_schema, True),
    descriptor("deliverables.export_financial_xlsx", "xlsx",
               "Compile a formatted Excel workbook with typed columns, stable row identities, and "
               "verified aggregate, percentage, and grand-total formulas.",
               workbook_schema, False),
]

with open("deliverable_descriptors.json", "w", encoding="utf-8") as out:
    out.write(json.dumps(descriptors, separators=(",", ":"), ensure_ascii=False))
