#!/usr/bin/env python3
"""Writes the compact selection output schema for the fixed input of the golden test, built
directly from the option tables (independently of the C++ builder), and prints its SHA-256.

Input: ["files.read", "document.search", "deliverables.export_executive_docx",
"deliverables.export_financial_xlsx", "web.public.retrieve", "web.public.research"], one trusted
fact."""
import hashlib
import json

NULL = {"type": "null"}
EMPTY_IDS = {"type": "array", "maxItems": 0, "items": {"type": "string"}}


def one_id(ids):
    return {"type": "array", "minItems": 1, "maxItems": 1, "uniqueItems": True,
            "items": {"type": "string", "enum": ids}}


PHRASE = {"type": "object", "additionalProperties": False, "required": ["value"],
          "properties": {"value": {"type": "string", "minLength": 1, "maxLength": 4096,
                                   "description": "Copy the explicit request fact exactly, without paraphrase."}}}


def shape_alt(kind, maximum, description):
    return {"type": "object", "additionalProperties": False, "required": ["kind", "value"],
            "properties": {"kind": {"const": kind},
                           "value": {"type": "integer", "minimum": 1, "maximum": maximum,
                                     "description": description}}}


SHAPE = {"description": "Copy the one explicit response-length instruction from the current request. Use null only when the request has no sentence count, bullet count, or word ceiling.",
         "oneOf": [NULL, shape_alt("sentence_count", 64, "Exact number of requested sentences."),
                   shape_alt("bullet_count", 64, "Exact number of requested Markdown bullets."),
                   shape_alt("word_ceiling", 4096, "Maximum requested word count.")]}


def evidence(name, description, count, docs):
    return {"type": "object", "additionalProperties": False,
            "required": ["evidenceAuthority", "requestedCandidateCount", "privateDocumentCapabilityIds"],
            "properties": {"evidenceAuthority": {"const": name, "description": description},
                           "requestedCandidateCount": count, "privateDocumentCapabilityIds": docs}}


def deliverable(kind, description, ids, filename, extra=None):
    required = ["deliverableKind", "nativeCapabilityIds", "requestedFilename"]
    props = {"deliverableKind": {"const": kind, "description": description},
             "nativeCapabilityIds": ids, "requestedFilename": filename}
    if extra:
        required.append(extra[0])
        props[extra[0]] = extra[1]
    return {"type": "object", "additionalProperties": False, "required": required, "properties": props}


current = evidence("current_request", "The current request itself supplies every answer fact.", NULL, EMPTY_IDS)
public = evidence("public_bounded", "Retrieve one direct page, named public source, or public fact with requestedCandidateCount 1, or discover the explicit number of current real-world candidates or options requested by the user. Measurements, dates, prices, percentages, versions, and other numeric attributes are not candidate counts. Never use public_research for a direct-source or explicit-count request.",
                  {"type": "integer", "minimum": 1, "maximum": 20}, EMPTY_IDS)
trusted = evidence("trusted_turn_state", "Typed trusted facts from earlier turns are required.", NULL, EMPTY_IDS)
private = evidence("private_project", "Listed private project documents are required.", NULL, one_id(["document.search"]))

filename = {"type": ["string", "null"], "minLength": 1, "maxLength": 255}
conversation = deliverable("conversation", "Default chat response. Use for comparisons, extractions, rankings, lists, and matrices unless the user explicitly requests another deliverable kind.", EMPTY_IDS, NULL)
table = deliverable("markdown_table", "Use only when the user explicitly requests a Markdown table in chat.", EMPTY_IDS, NULL,
                    ("tableColumns", {"type": "array", "minItems": 1, "maxItems": 8, "uniqueItems": True,
                                      "items": {"type": "string", "minLength": 1, "maxLength": 40, "pattern": "^[^|\\r\\n]+$"}}))
word = deliverable("office_document", "Use only for an explicitly requested Word or DOCX file.", one_id(["deliverables.export_executive_docx"]), filename,
                   ("requestedStructure", {"type": "object", "additionalProperties": False, "required": ["title", "headings", "exactSentences"],
                                           "description": "Inventory every explicit structural fact in the current Word request. Null or empty means that kind of fact was not requested.",
                                           "properties": {"title": {"description": "The exact explicitly requested document title, or null only when none was requested.", "oneOf": [NULL, PHRASE]},
                                                          "headings": {"type": "array", "maxItems": 16, "description": "Every explicitly requested section or heading title, in order.", "items": PHRASE},
                                                          "exactSentences": {"type": "array", "maxItems": 16, "description": "Every sentence the request requires verbatim, in order.", "items": PHRASE}}}))
excel = deliverable("office_document", "Use only for an explicitly requested Excel, XLSX, workbook, or spreadsheet file.", one_id(["deliverables.export_financial_xlsx"]), filename,
                    ("requestedStructure", {"type": "object", "additionalProperties": False, "required": ["formulas"],
                                            "properties": {"formulas": {"type": "array", "maxItems": 16, "items": {
                                                "type": "object", "additionalProperties": False, "required": ["requestPhrase", "kind", "percentage"],
                                                "properties": {"requestPhrase": PHRASE, "kind": {"enum": ["aggregate_sum", "percentage_of", "total_of"]},
                                                               "percentage": {"oneOf": [NULL, PHRASE]}}}}}}))
native = deliverable("native_action", "Use for a requested native application or system operation, including reading or searching its data. A question requesting a lookup is a native operation even without a tag.", one_id(["files.read"]), NULL)
scheduled = deliverable("scheduled_workflow", "Use only when the user explicitly asks to create a persisted scheduled workflow.", EMPTY_IDS, NULL)

ANSWER = {"type": "string", "minLength": 1, "maxLength": 65536}


def plan(ev, dl, final):
    return {"type": "object", "additionalProperties": False,
            "required": ["evidencePlan", "deliverablePlan", "responseShape", "finalResponse", "initialProposal"],
            "properties": {"evidencePlan": {"oneOf": ev}, "deliverablePlan": {"oneOf": dl},
                           "responseShape": SHAPE, "finalResponse": final, "initialProposal": NULL}}


schema = {"oneOf": [
    {"type": "object", "additionalProperties": False, "required": ["nativeCapabilityId"],
     "properties": {"nativeCapabilityId": {"type": "string", "enum": ["files.read", "web.public.retrieve"]}, "responseShape": SHAPE},
     "description": "Execute one listed native operation, including reading or searching application data. Select only its capability ID now; the runtime asks for its arguments next."},
    {"type": "object", "additionalProperties": False, "required": ["finalResponse"],
     "properties": {"finalResponse": ANSWER,
                    "followUpSuggestions": {"type": "array", "maxItems": 3, "items": {"type": "string", "minLength": 1, "maxLength": 160},
                                            "description": "Write followUpSuggestions in the user's language as direct user prompts, such as 'Explain that idea' or 'Compare alternatives', never the assistant's voice in any language. Explore subsequent topics; never defer the current request or ask permission to answer it. No internal identifiers, parameters, or code."}},
     "description": "A complete answer requiring no tool, unread native application data, external evidence, typed fact binding, or structured response contract. Never use this branch for a promise to perform a lookup later."},
    plan([current, trusted], [conversation, table], ANSWER),
    plan([public, private], [conversation, table], NULL),
    plan([current, trusted], [word, excel, native], NULL),
    plan([public, private], [word, excel, native], NULL),
    plan([current, public, trusted, private], [scheduled], NULL),
]}

text = json.dumps(schema, separators=(",", ":"), ensure_ascii=False)
print(len(text.encode()), hashlib.sha256(text.encode()).hexdigest())

# The compact schema offered to the on-device model, derived from the schema above.
NAMES = ["tableColumns", "responseShape", "deliverableKind", "evidenceAuthority",
         "requestedFilename", "requestedStructure", "nativeCapabilityIds",
         "requestedCandidateCount", "privateDocumentCapabilityIds"]
collection = {}


def collect(node):
    if isinstance(node, dict):
        props = node.get("properties")
        if isinstance(props, dict):
            for name, value in props.items():
                if name in NAMES:
                    listed = collection.setdefault(name, [])
                    if value not in listed:
                        listed.append(value)
        for child in node.values():
            collect(child)
    elif isinstance(node, list):
        for child in node:
            collect(child)


def strip(node):
    if isinstance(node, dict):
        if "description" in node:
            keys = list(node.keys())
            at = keys.index("description")
            last = keys[-1]
            if last != "description":
                keys[at] = last
                keys.pop()
            else:
                keys.pop()
            rebuilt = {k: (node[k]) for k in keys}
            node.clear()
            node.update(rebuilt)
        for child in node.values():
            strip(child)
    elif isinstance(node, list):
        for child in node:
            strip(child)


collect(schema)
flat = {name: (v[0] if len(v) == 1 else {"anyOf": v}) for name, v in sorted(collection.items())}
flat["finalResponse"] = ANSWER
native_branch, final_branch = json.loads(json.dumps(schema["oneOf"][0])), json.loads(json.dumps(schema["oneOf"][1]))
native_branch["properties"] = {"capabilityId": native_branch["properties"]["nativeCapabilityId"],
                               "responseShape": native_branch["properties"]["responseShape"]}
native_branch["required"] = ["capabilityId"]
final_branch["properties"] = {"capabilityId": {"type": "null"}, **final_branch["properties"]}
final_branch["required"] = ["capabilityId", "finalResponse"]
compact = {"oneOf": [native_branch, final_branch,
                     {"type": "object", "additionalProperties": False,
                      "required": ["evidenceAuthority", "deliverableKind"], "properties": flat}]}
strip(compact)
text = json.dumps(compact, separators=(",", ":"), ensure_ascii=False)
print(len(text.encode()), hashlib.sha256(text.encode()).hexdigest())
