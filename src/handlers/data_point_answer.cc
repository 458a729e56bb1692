#include "handlers/data_point_answer.h"

#include <charconv>
#include <cmath>
#include <tuple>
#include <vector>

#include "base/json/escape.h"

namespace peldor::handlers {
namespace {

// Bytes gathered before they go to the writer.
constexpr std::size_t kPieceBytes = 1 << 20;

void appendInt(std::string& out, int64_t v) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
  out.append(digits, end);
}

// What every point of an edition begins with, up to the opening quote of its address id.
std::vector<std::string> pointHeads(const std::vector<dbs::CidMid>& editions) {
  std::vector<std::string> heads;
  heads.reserve(editions.size());
  for (const dbs::CidMid& e : editions) {
    std::string head = "{\"cid\":";
    base::json::AppendQuoted(head, e.CID.value, false);
    head += ",\"mid\":\"";
    appendInt(head, e.MID);
    head += "\",\"rid\":\"";
    heads.push_back(std::move(head));
  }
  return heads;
}

}  // namespace

bool allFinite(const dataPointRows& rows) {
  for (const dataPointRow& row : rows.rows) {
    if (!std::isfinite(row.val)) return false;
  }
  return true;
}

void dataPointsOK::WriteResponse(base::http::ResponseWriter& w,
                                 const base::openapi::server::Producer&) const {
  w.WriteHeader(200);
  const std::vector<std::string> heads = pointHeads(rows_->editions);
  std::string piece;
  piece.reserve(kPieceBytes + 256);
  piece += '[';
  bool first = true;
  for (const dataPointRow& row : rows_->rows) {
    if (!first) piece += ',';
    first = false;
    piece += heads[row.edition];
    appendInt(piece, row.rsrcAddr);
    piece += "\",\"ts\":";
    appendInt(piece, row.tsSec);
    piece += ",\"val\":";
    base::json::AppendFloat(piece, row.val, 64);
    piece += '}';
    if (piece.size() >= kPieceBytes) {
      if (w.Write(piece)) return;  // the client has gone
      piece.clear();
    }
  }
  piece += "]\n";
  std::ignore = w.Write(piece);  // a client that left has nothing to be told
}

}  // namespace peldor::handlers
