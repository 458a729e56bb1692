// Metric vectors: one metric of a kind per combination of label values, created on first use.
//
// WithLabelValues is the hot-path form: it returns the series for the given values, creating it
// when new; code that updates one series often keeps the returned pointer. Lookups of existing
// series take a shared lock; creating one takes the exclusive lock once. Series are never
// removed, so a returned pointer stays valid while the vector lives.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors/panic.h"
#include "base/metrics/collector.h"
#include "base/metrics/counter.h"
#include "base/metrics/gauge.h"
#include "base/metrics/histogram.h"
#include "base/metrics/names.h"
#include "base/metrics/summary.h"
#include "base/utf8/utf8.h"

namespace peldor::base::metrics {

// The label-name checks of a vector of `type`; histograms keep "le" and summaries "quantile"
// for their own series.
Error CheckVectorLabelNames(MetricType type, const std::vector<std::string>& label_names);

template <class M, class O>
class MetricVec final : public Collector {
 public:
  // Label names that are invalid, reserved or repeated, and settings the metric refuses, make
  // Describe carry an error so that registration refuses the vector.
  MetricVec(O opts, std::vector<std::string> label_names)
      : opts_(std::move(opts)), label_names_(std::move(label_names)) {
    err_ = CheckVectorLabelNames(M::kType, label_names_);
    if (!err_) err_ = M(opts_).Describe().front().err;
    for (std::size_t i = 0; i < label_names_.size(); ++i) sorted_order_.push_back(i);
    std::sort(sorted_order_.begin(), sorted_order_.end(),
              [&](std::size_t a, std::size_t b) { return label_names_[a] < label_names_[b]; });
  }
  MetricVec(const MetricVec&) = delete;
  MetricVec& operator=(const MetricVec&) = delete;

  // The series for `values` (one per label name, in declared order), or an error when their
  // number is wrong or one is not valid UTF-8.
  Result<std::shared_ptr<M>> GetMetricWithLabelValues(std::span<const std::string_view> values) {
    if (values.size() != label_names_.size()) {
      return {nullptr, Error::New(fmt::format("expected {} label values but got {}",
                                              label_names_.size(), values.size()))};
    }
    {
      std::shared_lock lock(mu_);
      if (auto it = series_.find(values); it != series_.end()) return {it->second, {}};
    }
    for (std::string_view v : values) {
      if (!utf8::Valid(v)) {
        return {nullptr, Error::New("label value is not valid UTF-8")};
      }
    }
    std::unique_lock lock(mu_);
    auto it = series_.find(values);
    if (it == series_.end()) {
      it = series_
               .emplace(std::vector<std::string>(values.begin(), values.end()),
                        std::make_shared<M>(opts_))
               .first;
    }
    return {it->second, {}};
  }

  // As GetMetricWithLabelValues; a wrong number of values is a programming error and throws
  // base::Panic.
  std::shared_ptr<M> WithLabelValues(std::initializer_list<std::string_view> values) {
    auto [m, err] = GetMetricWithLabelValues(std::span(values.begin(), values.size()));
    if (err) throw Panic(err);
    return m;
  }

  const std::vector<std::string>& LabelNames() const { return label_names_; }

  std::vector<Desc> Describe() const override {
    return {MakeDesc(Opts{opts_.name, opts_.help}, M::kType, err_, label_names_)};
  }

  void Collect(std::vector<MetricFamily>& out) const override {
    MetricFamily f{.name = opts_.name, .help = opts_.help, .type = M::kType, .metrics = {}};
    std::shared_lock lock(mu_);
    if (series_.empty()) return;
    f.metrics.reserve(series_.size());
    for (const auto& [values, metric] : series_) {
      Metric m;
      metric->Write(m);
      for (std::size_t i : sorted_order_) m.labels.push_back({label_names_[i], values[i]});
      f.metrics.push_back(std::move(m));
    }
    out.push_back(std::move(f));
  }

 private:
  struct KeyLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return std::lexicographical_compare(
          a.begin(), a.end(), b.begin(), b.end(),
          [](std::string_view x, std::string_view y) { return x < y; });
    }
  };

  O opts_;
  std::vector<std::string> label_names_;
  std::vector<std::size_t> sorted_order_;  // label indexes by label name
  Error err_;
  mutable std::shared_mutex mu_;
  std::map<std::vector<std::string>, std::shared_ptr<M>, KeyLess> series_;
};

using CounterVec = MetricVec<Counter, Opts>;
using GaugeVec = MetricVec<Gauge, Opts>;
using HistogramVec = MetricVec<Histogram, HistogramOpts>;
using SummaryVec = MetricVec<Summary, SummaryOpts>;

}  // namespace peldor::base::metrics
