#pragma once
#include "link/exchange.h"

namespace vlm {

// For Request::remark, where a reply is taken by its length and check alone: a reply whose
// first `headerBytes` bytes `usual` would not have expected is noted in the traffic monitor
// with those bytes, and still taken.
std::function<QString(const QByteArray &reply)> headerRemark(ReplyMatch usual, int headerBytes);

}  // namespace vlm
