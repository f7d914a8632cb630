#!/usr/bin/env python3
"""Writes the expected descriptors of the three web capabilities, in registration order, as one
compact JSON array (web_descriptors.json), written by hand from the capability tables and
independent of the code under test. Run it here; then `sha256sum web_descriptors.json`."""
import json

ID = "^[a-z0-9_.:-]+$"

def closed(properties):
    return {"type": "object", "additionalProperties": False,
            "required": [name for name, _ in properties], "properties": dict(properties)}

def string(lo=None, hi=None, pattern=None, nullable=False):
    node = {"type": ["string", "null"] if nullable else "string"}
    if lo is not None: node["minLength"] = lo
    if hi is not None: node["maxLength"] = hi
    if pattern is not None: node["pattern"] = pattern
    return node

def identifier(nullable=False):
    return string(1, 96, ID, nullable)

def integer(lo, hi, nullable=False):
    return {"type": ["integer", "null"] if nullable else "integer", "minimum": lo, "maximum": hi}

def array(items, lo=None, hi=None, unique=False):
    node = {"type": "array"}
    if lo is not None: node["minItems"] = lo
    if hi is not None: node["maxItems"] = hi
    if unique: node["uniqueItems"] = True
    node["items"] = items
    return node

def enum(values):
    return {"type": "string", "enum": values}

def required_only(keys):
    return {"type": "object", "required": keys}

candidate = closed([("candidateId", identifier()), ("name", string(1, 240)),
                    ("location", string(1, 240)),
                    ("discoveryEvidenceIds", array(string(1, 96), 1, 8, True))])
policy = closed([("schemaVersion", {"const": 1}), ("rankingTemplateId", identifier()),
                 ("direction", enum(["higher_is_better", "lower_is_better"])),
                 ("providerId", string(1, 160)),
                 ("scale", string(1, 64, "^[0-9]+(?:\\.[0-9]+)?$", True)),
                 ("unit", string(1, 32, nullable=True)),
                 ("requiredObservationTemplateIds", array(identifier(), 1, 32, True)),
                 ("sampleCountTemplateId", identifier(True)),
                 ("roundingRule", {"const": "exact"}),
                 ("finalTieBreaker", {"const": "candidate_id"})])
obligation = enum(["entity", "eligibility", "attribute", "measure", "comparison", "ordering",
                   "forecast", "other"])
obligation["description"] = ("The single evidence duty represented by this proposition. Each "
                             "material requested criterion requires a distinct required proposition.")
proposition = closed([
    ("propositionId", identifier()), ("obligationKind", obligation), ("claim", string(1, 600)),
    ("required", {"type": "boolean"}),
    ("freshness", closed([("asOfDate", string(10, 10, "^[0-9]{4}-[0-9]{2}-[0-9]{2}$", True)),
                          ("maximumAgeDays", integer(1, 3650, True))])),
    ("geography", string(hi=160, nullable=True)), ("timeframe", string(hi=160, nullable=True)),
    ("sourceRequirement", closed([("minimumIndependentDomains", integer(1, 20)),
                                  ("minimumEvidenceRecords", integer(1, 20))])),
    ("trustedFactRefs", array(string(1, 96), hi=32, unique=True)),
    ("subjectId", identifier(True)), ("dimensionId", string(1, 96, nullable=True)),
    ("observedValue", {"type": "null"})])
query_text = string(1, 500)
query_text["description"] = ("A standalone concise search-engine-style phrase, never "
                              "assistant-directed dialogue or conversation meta-dialogue.")
query = closed([("queryId", identifier()), ("query", query_text),
                ("propositionIds", array(string(1, 96), 1, 32, True))])
limits = closed([("maxResultsPerQuery", integer(1, 10)), ("maxPageBytes", integer(1, 262144)),
                 ("maxDomains", integer(1, 20)), ("maxRetries", integer(0, 1)),
                 ("totalTimeMs", integer(1, 120000))])
selection = {"type": ["string", "null"], "enum": ["qualified_selection_v1", "verified_comparison_v1", None]}
plan = closed([("schemaVersion", {"const": 1}), ("planId", identifier()),
               ("candidates", array(candidate, hi=8)),
               ("requestedCandidateCount", integer(1, 8, True)), ("selectionMode", selection),
               ("comparisonPolicy", {"anyOf": [policy, {"type": "null"}]}),
               ("propositions", array(proposition, 1, 32)), ("queries", array(query, 1, 40)),
               ("limits", limits)])
research_input = closed([("plan", plan)])

retrieval_input = closed([("schemaVersion", {"const": 2}), ("query", string(1, 500)),
                          ("maxResults", integer(1, 8))])
retrieval_model = json.loads(json.dumps(retrieval_input))
retrieval_model["properties"]["maxResults"]["default"] = 5
retrieval_model["properties"]["maxResults"]["description"] = (
    "Use 5 unless the user explicitly requests fewer results.")

navigate_input = closed([("url", {"type": "string", "format": "uri", "maxLength": 8192})])

def descriptor(capability, description, input_schema, output_schema, model_schema, strategy, keys):
    return {"schemaVersion": 1, "capabilityId": capability, "routerDescription": description,
            "inputSchema": input_schema, "outputSchema": output_schema,
            "downstreamModelSchema": model_schema,
            "nativeExecutorId": capability + ".native.v1",
            "resourceResolverId": capability + ".resolver.v1",
            "postconditionVerifierId": capability + ".postcondition.v1",
            "idempotencyStrategy": strategy, "receiptRendererId": capability + ".receipt.v1",
            "localizationKeys": keys, "requiredPlatformPermissions": [],
            "effectMetadataInputs": ["operation", "destinations", "origin_turn_id",
                                     "resolved_argument_digest"]}

descriptors = [
    descriptor("web.public.retrieve",
               "Run one silent bounded public search and return canonical result evidence.",
               retrieval_input,
               required_only(["query", "engine", "results", "sources", "sourceCount",
                              "providerAttemptReceipts", "providerCoordinatorReceipt",
                              "providerResultRecords"]),
               retrieval_model, "turn_tool_proposal_exactly_once",
               ["chat.webRetrievalTitle", "chat.webSources"]),
    descriptor("web.public.research",
               "Run a bounded model-authored research plan through silent public retrieval, source "
               "diversity checks, and evidence coverage before synthesis.",
               research_input,
               required_only(["planId", "candidates", "requestedCandidateCount", "selectionMode",
                              "comparisonPolicy", "propositions", "limits", "completionStatus",
                              "coverageBasis", "semanticCoverageVerified", "executedQueries",
                              "queryTerminalLedger", "providerAttemptReceipts",
                              "providerCoordinatorReceipt", "providerResultRecords", "sources",
                              "evidence", "coverage", "citations"]),
               research_input, "turn_research_plan_exactly_once",
               ["chat.webRetrievalTitle", "chat.webSources"]),
    descriptor("browser.visible.navigate",
               "Open any explicit user-supplied URL in the real in-app Browser, regardless of site "
               "or path. This is the only capability accepting a URL.",
               navigate_input,
               required_only(["canonicalUrl", "canonicalOrigin", "destinationBinding",
                              "navigationGeneration"]),
               navigate_input, "turn_tool_proposal_exactly_once",
               ["chat.browserTitle", "chat.browserReload", "chat.browserClose"]),
]

with open("web_descriptors.json", "w", encoding="utf-8") as out:
    out.write(json.dumps(descriptors, separators=(",", ":"), ensure_ascii=False))
