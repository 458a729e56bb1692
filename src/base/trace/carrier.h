// HTTP headers as span propagation reads and writes them. Header names compare without regard
// to ASCII case. An adapter over any header container implements HeaderCarrier; HeaderMap and
// HeaderMapCarrier serve code that has no container of its own.
//
// Not safe to change from several threads at once.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace peldor::base::trace {

class HeaderCarrier {
 public:
  virtual ~HeaderCarrier() = default;
  virtual void ForeachKey(
      const std::function<void(std::string_view name, std::string_view value)>& fn) const = 0;
  // Replaces every header of that name by one.
  virtual void Set(std::string_view name, std::string_view value) = 0;
  virtual void Del(std::string_view name) = 0;
};

struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

using HeaderMap = std::map<std::string, std::string, CaseInsensitiveLess>;

// A carrier over a HeaderMap that must outlive it.
class HeaderMapCarrier final : public HeaderCarrier {
 public:
  explicit HeaderMapCarrier(HeaderMap& headers) : headers_(headers) {}
  void ForeachKey(const std::function<void(std::string_view, std::string_view)>& fn) const override;
  void Set(std::string_view name, std::string_view value) override;
  void Del(std::string_view name) override;

 private:
  HeaderMap& headers_;
};

}  // namespace peldor::base::trace
