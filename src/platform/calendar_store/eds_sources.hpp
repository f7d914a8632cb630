// What the calendar store and the task lists share over Evolution Data Server: one source
// registry and one client per source of one kind (calendars or task lists), each made on first
// use and kept while the object lives, and the reading of libical values into the store's records.
// Only files compiled with libecal's flags include this.
//
// Thread safety: none; an object shared between threads is locked by its owner.
#pragma once

#include <libecal/libecal.h>

#include <map>
#include <string>
#include <vector>

#include "platform/calendar_store/calendar_store.hpp"
#include "platform/glib_handles.hpp"

namespace vask::platform::calendar_store {

class EdsSources {
 public:
  // `type` picks the kind of source: events (calendars) or tasks (task lists).
  explicit EdsSources(ECalClientSourceType type);

  // The enabled sources of this kind, uid and display name, in the registry's order.
  // Errors: unreachable.
  CalendarStoreResult<std::vector<CalendarSource>> enabled();

  // A new reference to the client of source `uid`. Errors: unreachable (no registry, no such
  // source, or one that will not connect), timeout (`cancellable` cancelled), permission_denied.
  CalendarStoreResult<GObjectPtr<ECalClient>> client(const std::string& uid,
                                                     GCancellable* cancellable);

 private:
  ESourceRegistry* registry(GCancellable* cancellable);

  ECalClientSourceType type_;
  GObjectPtr<ESourceRegistry> registry_;
  std::map<std::string, GObjectPtr<ECalClient>> clients_;  // by source uid
};

CalendarStoreError store_error(CalendarStoreFailure failure, bool request_sent = false);

// The failure a GError stands for; `cancelled` marks a call stopped at its limit.
CalendarStoreFailure failure_of(const GError* error, bool cancelled);

std::string text_or_empty(const char* text);

// A DATE or floating DATE-TIME as a wall-clock time; a time with a zone, or UTC, as an instant.
CalendarTime calendar_time(ICalTime* time);

// `wall` as a time in `zone`; a floating time when `zone` is null.
GObjectPtr<ICalTime> wall_time(const CalendarWallTime& wall, ICalTimezone* zone);

}  // namespace vask::platform::calendar_store
