#!/usr/bin/env python3
"""Writes the expected descriptors of the 21 Apple-app capabilities, in registration order, as one
compact JSON array (apple_app_descriptors.json), written by hand from the capability tables and
independent of the code under test. Run it here; then `sha256sum apple_app_descriptors.json`."""
import json

def closed(required, properties):
    return {"type": "object", "additionalProperties": False, "required": required,
            "properties": dict(properties)}

NULLABLE_STRING = {"type": ["string", "null"]}
NULLABLE_BOOLEAN = {"type": ["boolean", "null"]}
def text(lo, hi=None):
    s = {"type": "string", "minLength": lo}
    if hi is not None:
        s["maxLength"] = hi
    return s
def count(hi):
    return {"type": "integer", "minimum": 1, "maximum": hi}
EMAIL_ARRAY = {"type": "array", "maxItems": 100,
               "items": {"type": "string", "minLength": 3, "maxLength": 254, "format": "email"}}
DRAFT_ARRAY = {"type": "array", "maxItems": 100,
               "items": {"type": "string", "minLength": 1, "maxLength": 254}}
FIELD_ENUM = ["email_addresses", "phone_numbers", "organization"]

MAIL, NOTES, REM, CON, PHO, MUS = ("macos.automation." + n for n in
                                   ("mail", "notes", "reminders", "contacts", "photos", "music"))

ROWS = [
    ("apple.mail.read", "Read Apple Mail messages, optionally unread only, with a verified returned count. Defaults to the primary inbox; inspects at most 200 recent messages.", MAIL,
     closed([], [("account", {"type": ["string", "null"], "maxLength": 256}),
                 ("mailbox", {"type": "string", "minLength": 1, "maxLength": 256, "default": "inbox"}),
                 ("maxMessages", {"type": "integer", "minimum": 1, "maximum": 50, "default": 20}),
                 ("unreadOnly", {"type": "boolean", "default": False})])),
    ("apple.mail.draft", "Create one exact unsent draft in Mail; never send it. An explicitly requested email draft is this native deliverable even when the user does not name Mail.", MAIL,
     closed(["subject", "body"], [("to", DRAFT_ARRAY), ("cc", DRAFT_ARRAY), ("bcc", DRAFT_ARRAY),
                                  ("subject", text(1, 998)), ("body", text(1, 20000))])),
    ("apple.mail.send", "Send one exact message through Mail; never treat a draft as a send.", MAIL,
     closed(["to", "subject", "body"], [("to", EMAIL_ARRAY), ("cc", EMAIL_ARRAY), ("bcc", EMAIL_ARRAY),
                                        ("subject", text(1, 998)), ("body", text(1, 20000))])),
    ("apple.mail.delete", "Move one exact Mail message to Trash by native message identifier.", MAIL,
     closed(["mailbox", "messageId"], [("account", {"type": ["string", "null"], "maxLength": 256}),
                                       ("mailbox", text(1, 256)), ("messageId", text(1, 1024))])),
    ("apple.notes.read", "Read a bounded set of notes from one optional account and folder.", NOTES,
     closed(["maxNotes", "includeBody"], [("account", NULLABLE_STRING), ("folder", NULLABLE_STRING),
                                          ("maxNotes", count(50)), ("includeBody", {"type": "boolean"})])),
    ("apple.notes.create", "Create and verify one note in an exact Notes container.", NOTES,
     closed(["title", "body"], [("account", NULLABLE_STRING), ("folder", NULLABLE_STRING),
                                ("title", text(1, 512)), ("body", text(1, 20000))])),
    ("apple.notes.update", "Update and verify one exact Notes item by native identifier.", NOTES,
     closed(["noteId", "title", "body"], [("noteId", text(1)), ("title", text(1)), ("body", text(1))])),
    ("apple.notes.delete", "Delete and verify absence of one exact Notes item by native identifier.", NOTES,
     closed(["noteId"], [("noteId", text(1))])),
    ("apple.reminders.read", "Read a bounded set of reminders from one optional list and completion state.", REM,
     closed(["maxReminders"], [("list", NULLABLE_STRING), ("completed", NULLABLE_BOOLEAN),
                               ("maxReminders", count(100))])),
    ("apple.reminders.create", "Create and verify one reminder in an exact list.", REM,
     closed(["list", "title"], [("list", text(1)), ("title", text(1)), ("body", NULLABLE_STRING),
                                ("dueLocalIso", NULLABLE_STRING)])),
    ("apple.reminders.complete", "Complete and verify one exact reminder.", REM,
     closed(["reminderId"], [("reminderId", text(1))])),
    ("apple.reminders.delete", "Delete and verify absence of one exact reminder.", REM,
     closed(["reminderId"], [("reminderId", text(1))])),
    ("apple.contacts.read", "Read a bounded set of Contacts records.", CON,
     closed(["maxContacts"], [("maxContacts", count(50))])),
    ("apple.contacts.lookup", "Perform a deterministic, bounded, case-insensitive Contacts lookup by exact query text across name and organization, returning only requested fields.", CON,
     closed(["query", "maxResults", "fields"],
            [("query", text(1, 256)), ("maxResults", count(10)),
             ("fields", {"type": "array", "minItems": 1, "maxItems": 3, "uniqueItems": True,
                         "items": {"enum": FIELD_ENUM}})])),
    ("apple.contacts.create", "Create and verify one exact Contacts record.", CON,
     closed(["firstName", "lastName"], [("firstName", text(1)), ("lastName", text(1)),
                                        ("organization", NULLABLE_STRING), ("email", NULLABLE_STRING),
                                        ("phone", NULLABLE_STRING)])),
    ("apple.photos.read", "Read bounded metadata for Photos media items.", PHO,
     closed(["maxPhotos"], [("maxPhotos", count(50))])),
    ("apple.photos.create_album", "Create and verify one uniquely named Photos album.", PHO,
     closed(["title"], [("title", text(1, 256))])),
    ("apple.music.read", "Read current Music playback state and track metadata.", MUS, closed([], [])),
    ("apple.music.play", "Play and verify one exact Music track by persistent identifier.", MUS,
     closed(["persistentId"], [("persistentId", text(1, 128))])),
    ("apple.music.pause", "Pause Music and verify it is no longer playing.", MUS, closed([], [])),
    ("apple.notification.deliver", "Submit one exact local macOS notification.", "macos.notifications",
     closed(["title", "body"], [("title", text(1)), ("subtitle", NULLABLE_STRING), ("body", text(1))])),
]

GENERIC = {"type": "object", "additionalProperties": True, "required": ["backend", "verified"],
           "properties": {"backend": {"enum": ["applescript", "user_notifications"]},
                          "verified": {"const": True}}}
STRINGS8 = {"type": "array", "maxItems": 8, "items": {"type": "string"}}
CONTACT = {"type": "object", "additionalProperties": False,
           "required": ["nativeOpaqueId", "displayName"],
           "properties": {"nativeOpaqueId": {"type": "string", "minLength": 1},
                          "displayName": {"type": "string", "minLength": 1},
                          "organization": {"type": "string"},
                          "emailAddresses": STRINGS8, "phoneNumbers": STRINGS8}}
LOOKUP = {"type": "object", "additionalProperties": False,
          "required": ["backend", "verified", "contacts", "returnedCount", "bounded", "requestedFields"],
          "properties": {"backend": {"const": "applescript"}, "verified": {"const": True},
                         "contacts": {"type": "array", "maxItems": 10, "items": CONTACT},
                         "returnedCount": {"type": "integer", "minimum": 0, "maximum": 10},
                         "bounded": {"const": True},
                         "requestedFields": {"type": "array", "minItems": 1, "maxItems": 3,
                                             "uniqueItems": True, "items": {"enum": FIELD_ENUM}}}}

def descriptor(capability_id, description, permission, schema):
    return {"schemaVersion": 1, "capabilityId": capability_id, "routerDescription": description,
            "inputSchema": schema,
            "outputSchema": LOOKUP if capability_id == "apple.contacts.lookup" else GENERIC,
            "downstreamModelSchema": schema,
            "nativeExecutorId": capability_id + ".native.macos.v1",
            "resourceResolverId": capability_id + ".resolver.v1",
            "postconditionVerifierId": capability_id + ".postcondition.v1",
            "idempotencyStrategy": "resolved_arguments_effect_digest_exactly_once",
            "receiptRendererId": capability_id + ".receipt.v1",
            "localizationKeys": ["capabilities." + capability_id + ".title",
                                 "capabilities.common.progress", "capabilities.common.complete",
                                 "capabilities.common.failed"],
            "requiredPlatformPermissions": [permission],
            "effectMetadataInputs": ["operation", "canonical_resources", "destinations", "recipients",
                                     "reversibility", "origin_turn_id", "proposed_action_id",
                                     "resolved_argument_digest"]}

with open("apple_app_descriptors.json", "w", encoding="utf-8") as out:
    out.write(json.dumps([descriptor(*row) for row in ROWS], separators=(",", ":"),
                         ensure_ascii=False))
