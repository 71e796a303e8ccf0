#pragma once
// Decoders of the answers other than the status answer. Each reads its fixed INFO layout
// from an accepted frame and writes only its own fields of the store. A field that does
// not lie wholly inside the received INFO decodes as 0 (a raw character as NUL).

#include <string>
#include <string_view>

#include "state/ups_state_store.h"

namespace tesmo {

void DecodeRating(UpsStateStore& store, std::string_view frame);
void DecodeParallelInfo(UpsStateStore& store, std::string_view frame);
void DecodeCalibration(UpsStateStore& store, std::string_view frame);
void DecodeModuleClock(UpsStateStore& store, std::string_view frame);
void DecodeMachineInfo(UpsStateStore& store, std::string_view frame);
// Stored under ResponseAddress; an address outside 1..4 changes nothing.
void DecodeInputPhaseInfo(UpsStateStore& store, std::string_view frame);

// The 28 INFO characters of a rating, in the layout in which the rating query answers
// and the set-rating request carries it.
std::string EncodeRatingInfo(const TUpsRating& rating);
TUpsRating DecodeRatingInfo(std::string_view info);

}  // namespace tesmo
