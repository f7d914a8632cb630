#!/usr/bin/env python3
# Writes the six schemas of the memory capabilities, read/remember/forget in that order, each as
# [argument schema, result schema], from the capability tables, independently of the C++ code.
import json


def obj(required, properties):
    return {"type": "object", "additionalProperties": False, "required": required,
            "properties": properties}


schemas = [
    [obj(["query", "scope", "limit"],
         {"query": {"type": "string", "maxLength": 512},
          "scope": {"type": "string", "enum": ["available", "global", "project"]},
          "limit": {"type": "integer", "minimum": 1, "maximum": 100}}),
     obj(["records", "resultDigest"],
         {"records": {"type": "array"}, "resultDigest": {"type": "string"}})],
    [obj(["content", "scope"],
         {"content": {"type": "string", "minLength": 1, "maxLength": 16000},
          "scope": {"type": "string", "enum": ["global", "project"]}}),
     obj(["record", "created"], {"record": {"type": "object"}, "created": {"type": "boolean"}})],
    [obj(["recordId"], {"recordId": {"type": "string", "pattern": "^memory_[0-9a-f]{32}$"}}),
     obj(["recordId", "contentDigest", "forgottenAtMs"],
         {"recordId": {"type": "string"}, "contentDigest": {"type": "string"},
          "forgottenAtMs": {"type": "integer"}})],
]

with open("memory_schemas.json", "w") as out:
    out.write(json.dumps(schemas, separators=(",", ":"), ensure_ascii=False))
