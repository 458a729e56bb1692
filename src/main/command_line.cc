// The only translation unit that includes CLI11: it is header-only and slow to compile.
#include "main/command_line.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/gofmt/duration.h"
#include "base/reflect/type_of.h"
#include "main/byte_size.h"
#include "rest/restapi/byte_size.h"

namespace peldor {
namespace {

// Both the JSON-RPC server and the agent server put their options under this heading; the two are
// not declared together.
constexpr const char* kTopLevelGroup = "Application Options";

// Integers are written in decimal, as the options have always been read: the parser would
// otherwise take "0x50" for 80 and "0b1" for 1.
const CLI::Validator kDecimal(
    [](std::string& text) {
      std::string_view digits = text;
      // One sign at most is dropped, so "-5" passes, while "-" leaves nothing and "--5" leaves
      // "-5", and both are refused.
      if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
      const bool ok = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
      // An empty string tells CLI11 that the value is accepted; other text is the reason for
      // refusing it. Only the form is checked here, not the range.
      return ok ? std::string() : "'" + text + "' is not a decimal integer";
    },
    "", "DECIMAL");

using ByteSizeParser = base::Result<int64_t> (*)(std::string_view text);

// Declares options into one group of the help text.
class Declarer {
 public:
  // A Declarer may go away before the parse: the callbacks it registers capture their target and
  // their own copies of the names, not the Declarer. The app and the targets must stay alive until
  // parsing is done, because the options write into the targets by reference.
  Declarer(CLI::App& app, std::string group) : app_(app), group_(std::move(group)) {}

  // Binds the option straight to `target`, which keeps its preset value when the option is not
  // given. The decimal check goes on integral types only. The returned option lets the caller
  // chain an environment name or a default text.
  template <class T>
  CLI::Option* Value(const std::string& names, T& target, const std::string& help) {
    CLI::Option* option = app_.add_option(names, target, help)->group(group_);
    if constexpr (std::is_integral_v<T>) option->check(kDecimal);
    return option;
  }
  CLI::Option* Flag(const std::string& names, bool& target, const std::string& help) {
    return app_.add_flag(names, target, help)->group(group_);
  }
  CLI::Option* Duration(const std::string& names, base::Duration& target, const std::string& help) {
    return Converted(names, help, [&target](const std::string& text) {
      // A negative duration is read as written: the server gives it its meaning (no time-out,
      // keep-alive off, an expired grace period).
      auto [d, err] = base::gofmt::ParseDuration(text);
      // Returning before the assignment leaves the target at its old value when the text is
      // refused.
      if (err) return err;
      target = d;
      return base::Error();
    });
  }
  // The caller picks the meaning of the units through `parse`: "2KiB" is 2048 with the JSON-RPC
  // server's parser and 2000 with the REST one.
  CLI::Option* ByteSize(const std::string& names, int64_t& target, ByteSizeParser parse,
                        const std::string& help) {
    return Converted(names, help, [&target, parse](const std::string& text) {
      auto [n, err] = parse(text);
      if (err) return err;
      target = n;
      return base::Error();
    });
  }
  // Repeatable: every occurrence's value goes to `add`, which throws CLI::ConversionError to
  // refuse it.
  CLI::Option* Each(const std::string& names, std::function<void(const std::string&)> add,
                    const std::string& help) {
    // CLI11 collects the values and hands them over as one list, which is walked in command-line
    // order. When `add` throws, the values before the refused one have already been stored.
    return app_
        .add_option_function<std::vector<std::string>>(
            names,
            [add = std::move(add)](const std::vector<std::string>& values) {
              for (const std::string& v : values) add(v);
            },
            help)
        ->group(group_);
  }
  // The callback runs only for a given option, so an absent one leaves `target` empty. That keeps
  // an explicit 0 apart from "not given", which a plain int could not do.
  template <class T>
  CLI::Option* Optional(const std::string& names, std::optional<T>& target,
                        const std::string& help) {
    CLI::Option* option = app_.add_option_function<T>(
                                  names, [&target](const T& v) { target = v; }, help)
                              ->group(group_);
    if constexpr (std::is_integral_v<T>) option->check(kDecimal);
    return option;
  }
  CLI::Option* OptionalFlag(const std::string& names, std::optional<bool>& target,
                            const std::string& help) {
    return app_
        .add_flag_function(
            names, [&target](std::int64_t n) { target = n > 0; }, help)
        ->group(group_);
  }

 private:
  // Shared path of the options whose text needs a parser of its own. `convert` stores the value
  // itself and returns an error to refuse the text; the error is turned into the exception that
  // CLI11 expects, so it ends up in the same handler as CLI11's own parse errors.
  CLI::Option* Converted(const std::string& names, const std::string& help,
                         std::function<base::Error(const std::string&)> convert) {
    return app_
        .add_option_function<std::string>(
            names,
            [names, convert = std::move(convert)](const std::string& text) {
              if (base::Error err = convert(text)) throw CLI::ConversionError(names, err.Text());
            },
            help)
        ->group(group_);
  }

  CLI::App& app_;
  std::string group_;
};

std::string Show(base::Duration d) { return base::gofmt::FormatDuration(d); }

// How one server's listener options are named and read: the JSON-RPC server's carry the prefix
// "jsonrpc-" and fallbacks starting "JRPC_"; the REST servers' have neither. The REST and agent
// servers read their byte sizes in powers of 1000, the JSON-RPC server in powers of 1024.
template <class Options>
struct ListenerNaming {
  // The instances are filled by position, so the order of these fields matters to both callers.
  std::string group;
  std::string prefix;
  std::string envPrefix;
  // Pointers to members, because the records name their port fields differently: `JsonrpcPort` in
  // one, `Port` in the other.
  int Options::*port;
  int Options::*tlsPort;
  std::string schemeHelp;
  std::string keyHelp;
  // Used when an initialiser stops before this field, as the JSON-RPC server's does; the REST
  // servers pass their own parser.
  ByteSizeParser byteSize = ParseByteSize;
};

constexpr const char* kKeepAliveHelp =
    "sets the TCP keep-alive timeouts on accepted connections. It prunes dead TCP connections "
    "( e.g. closing laptop mid-download)";
constexpr const char* kReadTimeoutHelp = "maximum duration before timing out read of the request";
constexpr const char* kWriteTimeoutHelp =
    "maximum duration before timing out write of the response";
constexpr const char* kListenLimitHelp = "limit the number of outstanding requests";

// Declares the listener options once for the differing option records. Defaults shown in the help
// are read from `o` at this point, so presets must be in the record before the call. `n` may be a
// temporary: the callbacks keep references into `o`, and from `n` they take only copies.
template <class Options>
void DeclareListeners(CLI::App& app, Options& o, const ListenerNaming<Options>& n) {
  Declarer d(app, n.group);
  // "port" becomes "--jsonrpc-port" with the prefix "jsonrpc-", and "--port" with an empty one.
  auto name = [&](const char* option) { return "--" + n.prefix + option; };
  // "PORT" becomes "JRPC_PORT" for the JSON-RPC server and stays "PORT" for the REST servers.
  auto env = [&](const char* variable) { return n.envPrefix + variable; };
  d.Value(name("scheme"), o.EnabledListeners, n.schemeHelp);
  d.Duration(name("cleanup-timeout"), o.CleanupTimeout,
             "grace period for which to wait before killing idle connections")
      ->default_str(Show(o.CleanupTimeout));
  d.Duration(name("graceful-timeout"), o.GracefulTimeout,
             "grace period for which to wait before shutting down the server")
      ->default_str(Show(o.GracefulTimeout));
  // The default given below is help text only and is not parsed; the value in force without the
  // option is the one already in the record.
  d.ByteSize(name("max-header-size"), o.MaxHeaderSize, n.byteSize,
             "controls the maximum number of bytes the server will read parsing the request "
             "header's keys and values, including the request line. It does not limit the size "
             "of the request body.")
      ->default_str("1MiB");
  // CLI11 looks at the environment variable only when the option is missing from the command line,
  // so the order is command line, then environment, then the preset.
  d.Value(name("host"), o.Host, "the IP to listen on")->envname(env("HOST"))->default_str(o.Host);
  // The member access binds first, so this reads as `o.*(n.port)`: the field of `o` that the
  // naming points at.
  d.Value(name("port"), o.*n.port,
          "the port to listen on for insecure connections, defaults to a random value")
      ->envname(env("PORT"));
  d.Value(name("listen-limit"), o.ListenLimit, kListenLimitHelp);
  d.Duration(name("keep-alive"), o.KeepAlive, kKeepAliveHelp)->default_str(Show(o.KeepAlive));
  d.Duration(name("read-timeout"), o.ReadTimeout, kReadTimeoutHelp)
      ->default_str(Show(o.ReadTimeout));
  d.Duration(name("write-timeout"), o.WriteTimeout, kWriteTimeoutHelp)
      ->default_str(Show(o.WriteTimeout));
  // The fallback to the plain host is not made here: without the option or its variable the field
  // keeps its preset.
  d.Value(name("tls-host"), o.TLSHost,
          "the IP to listen on for tls, when not specified it's the same as --host")
      ->envname(env("TLS_HOST"));
  d.Value(name("tls-port"), o.*n.tlsPort,
          "the port to listen on for secure connections, defaults to a random value")
      ->envname(env("TLS_PORT"));
  d.Value(name("tls-certificate"), o.TLSCertificate,
          "the certificate to use for secure connections")
      ->envname(env("TLS_CERTIFICATE"));
  d.Value(name("tls-key"), o.TLSCertificateKey, n.keyHelp)->envname(env("TLS_PRIVATE_KEY"));
  d.Value(name("tls-ca"), o.TLSCACertificate,
          "the certificate authority file to be used with mutual tls auth")
      ->envname(env("TLS_CA_CERTIFICATE"));
  d.Value(name("tls-listen-limit"), o.TLSListenLimit, kListenLimitHelp);
  // No default text is set on these three, and automatic capture is off, so the help shows no
  // default for them.
  d.Duration(name("tls-keep-alive"), o.TLSKeepAlive, kKeepAliveHelp);
  d.Duration(name("tls-read-timeout"), o.TLSReadTimeout, kReadTimeoutHelp);
  d.Duration(name("tls-write-timeout"), o.TLSWriteTimeout, kWriteTimeoutHelp);
}

// The naming leaves out its last field and so gets the parser with powers of 1024. The second
// Declarer uses the same group name, which puts the two extra options under the same heading as
// the listeners.
void DeclareJsonrpcServer(CLI::App& app, jsonrpc::ServerOptions& o) {
  DeclareListeners<jsonrpc::ServerOptions>(
      app, o,
      {kTopLevelGroup, "jsonrpc-", "JRPC_", &jsonrpc::ServerOptions::JsonrpcPort,
       &jsonrpc::ServerOptions::JsonrpcTLSPort,
       "the listeners to enable, this can be repeated and defaults to the scheme HTTP",
       "the private key to use for secure conections"});
  Declarer d(app, kTopLevelGroup);
  d.Value("--dwix-auth-json", o.DwixAuthJsonPathUserOption,
          "the API metadata file com.tuvora.peldor_metadata.json that configures the "
          "authorisation filter (default resources/jsonrpc/com.tuvora.peldor_metadata.json)");
  d.Value("--resource-bundles-dir", o.ResourceBundlesDirPathUserOption,
          "the directory of the resource bundles for localisation (default resources/messages)");
}

// Takes the base record, so one function serves both the REST server and the agent server; only
// the group differs. Both get unprefixed names such as "--port", so they cannot be declared on one
// app.
void DeclareRestServer(CLI::App& app, const std::string& group, base::http::RestServerOptions& o) {
  using Options = base::http::RestServerOptions;
  DeclareListeners<Options>(
      app, o,
      {group, "", "", &Options::Port, &Options::TLSPort,
       "the listeners to enable, this can be repeated and defaults to the schemes in the "
       "swagger spec",
       "the private key to use for secure connections", rest::restapi::ParseByteSize});
  Declarer d(app, group);
  d.Value("--socket-path", o.SocketPath, "the unix socket to listen on")->default_str(o.SocketPath);
}

// How a field of the configuration record becomes an option, by the field's type.
using DeclareField = CLI::Option* (*)(Declarer& d, const std::string& names, void* field,
                                      const std::string& help);

// Pairs a type's descriptor with the function that declares a field of that type. The descriptor's
// address is the lookup key, so `TypeOf` has to give the same pointer here as the one stored in
// the record's fields.
template <class T>
std::pair<const base::reflect::Type*, DeclareField> Declares(DeclareField declare) {
  return {base::reflect::TypeOf<T>(), declare};
}

// Finds the declaring function by the field's type. The table is built on the first call and is
// not freed. Each entry casts the untyped field pointer to the type it is registered under, so the
// two types in an entry must be changed together.
DeclareField DeclarerOf(const base::reflect::Field& f) {
  static const auto* const byType = new std::map<const base::reflect::Type*, DeclareField>{
      Declares<std::string>(
          [](Declarer& d, const std::string& names, void* field, const std::string& help) {
            return d.Value(names, *static_cast<std::string*>(field), help);
          }),
      Declares<int>(
          [](Declarer& d, const std::string& names, void* field, const std::string& help) {
            return d.Value(names, *static_cast<int*>(field), help);
          }),
      Declares<int64_t>(
          [](Declarer& d, const std::string& names, void* field, const std::string& help) {
            return d.Value(names, *static_cast<int64_t*>(field), help);
          }),
      Declares<bool>(
          [](Declarer& d, const std::string& names, void* field, const std::string& help) {
            // A bool also counts as integral, so `Value` would put the decimal check on it and ask
            // for a number.
            return d.Flag(names, *static_cast<bool*>(field), help);
          }),
      Declares<std::optional<int>>(
          [](Declarer& d, const std::string& names, void* field, const std::string& help) {
            return d.Optional(names, *static_cast<std::optional<int>*>(field), help);
          }),
      Declares<std::optional<bool>>(
          [](Declarer& d, const std::string& names, void* field, const std::string& help) {
            return d.OptionalFlag(names, *static_cast<std::optional<bool>*>(field), help);
          }),
      // Each value is id:address, split at the first colon so an IPv6 address keeps its own. The
      // entries form the map as written, a later value for an id replacing the earlier one; what
      // the values are worth is for the component that uses them to find out.
      Declares<std::map<std::string, std::string>>(
          [](Declarer& d, const std::string& names, void* field, const std::string& help) {
            auto& map = *static_cast<std::map<std::string, std::string>*>(field);
            return d.Each(
                names,
                [&map, names](const std::string& text) {
                  std::size_t colon = text.find(':');
                  if (colon == std::string::npos) {
                    throw CLI::ConversionError(names,
                                               fmt::format("expected id:address, got '{}'", text));
                  }
                  // With "h4:" the colon is the last character, and taking the text from the
                  // position after it is still valid and gives an empty address.
                  map[text.substr(0, colon)] = text.substr(colon + 1);
                },
                help);
          }),
      Declares<std::vector<synthesis::SynthMapping>>(
          [](Declarer& d, const std::string& names, void* field, const std::string& help) {
            auto& list = *static_cast<std::vector<synthesis::SynthMapping>*>(field);
            return d.Each(
                names,
                [&list, names](const std::string& text) {
                  // A new mapping for each value, so nothing carries over from one occurrence to
                  // the next.
                  synthesis::SynthMapping mapping;
                  if (base::Error err = mapping.UnmarshalFlag(text)) {
                    throw CLI::ConversionError(names, err.Text());
                  }
                  // Reached only after a successful read. Command-line order is kept and repeated
                  // values stay in the list, unlike the map above, where a later id replaces the
                  // earlier one.
                  list.push_back(mapping);
                },
                help);
          }),
  };
  auto it = byType->find(f.type);
  if (it == byType->end()) {
    // Raised while the options are being declared, so it does not depend on the arguments, and the
    // handler for parse errors does not catch it. A new field type with a "long" tag needs an
    // entry in the table above.
    throw std::logic_error("option " + f.name + " has a type the command line does not read");
  }
  return it->second;
}

// Keeps empty pieces: "a,b" gives two entries, "a," gives "a" and an empty one, and an empty text
// gives one empty entry.
std::vector<std::string> SplitChoices(const std::string& text) {
  std::vector<std::string> out;
  std::size_t begin = 0;
  for (std::size_t comma; (comma = text.find(',', begin)) != std::string::npos; begin = comma + 1) {
    out.push_back(text.substr(begin, comma - begin));
  }
  out.push_back(text.substr(begin));
  return out;
}

// The main groups: every field of the configuration record that has a long name, in the
// record's order, and the two options with no field in it.
void DeclareMain(CLI::App& app, MainOptions& m) {
  // Declared ahead of the record's fields, so "--config" opens the general group.
  Declarer general(app, "General options");
  general.Value("-c,--config", m.Config, "the JSON configuration file");
  for (const base::reflect::Field& f : base::reflect::TypeOf<peldorConfig>()->fields) {
    const std::optional<std::string> longName = f.tag.Lookup("long");
    // Without a "long" tag the field gets no option.
    if (!longName) continue;
    std::string names = "--" + *longName;
    // The short form goes in front, as in "-i,--fixed-inventory"; both spellings feed the same
    // option.
    if (auto shortName = f.tag.Lookup("short")) names = "-" + *shortName + "," + names;
    Declarer d(app, f.tag.Lookup("group").value_or("General options"));
    // `f.get` yields the address of this field inside `m.values`, so the parse writes straight
    // into the record.
    CLI::Option* option =
        DeclarerOf(f)(d, names, f.get(&m.values), f.tag.Lookup("description").value_or(""));
    // The check sees the text as typed, before it is stored, and a value not in the list is a
    // parse error.
    if (auto choices = f.tag.Lookup("choice")) option->check(CLI::IsMember(SplitChoices(*choices)));
  }
  general.Value("--peldor-appliance-port-file", m.PeldorAppliancePortFile,
                "the port file read inside the appliance when no JSON-RPC port is given");
}

}  // namespace

// Declares the options for the servers present, then the main ones, and parses once. The results
// land directly in the callers' records, so after a failed parse these may be partly filled.
// Groups appear in the help in the order in which they are first declared here.
ParseOutcome ParseCommandLine(int argc, const char* const* argv, const ServerOptionSets& servers,
                              MainOptions& options, std::FILE* out, std::FILE* err) {
  CLI::App app(
      "Peldor Service\n\nThe Peldor service is the most awesome service ever running "
      "in Saltrim.",
      "peldor");
  // Must come before the first option is added, since options take over these settings when they
  // are created.
  app.option_defaults()->always_capture_default(false);
  // When the agent server is present the other two are left out even if they are set. It uses the
  // same unprefixed names as the REST server, and CLI11 refuses a name that is added twice.
  if (servers.oaprest != nullptr) {
    DeclareRestServer(app, kTopLevelGroup, *servers.oaprest);
  } else {
    if (servers.jsonrpc != nullptr) DeclareJsonrpcServer(app, *servers.jsonrpc);
    if (servers.rest != nullptr)
      DeclareRestServer(app, "General Rest server Options", *servers.rest);
  }
  DeclareMain(app, options);
  // Words that are not options are accepted and ignored.
  app.add_option("words", options.Stray)->group("");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 writes to C++ streams while the callers pass C ones, so the text is collected in
    // strings first.
    std::ostringstream help;
    std::ostringstream error;
    int status = app.exit(e, help, error);
    std::fputs(help.str().c_str(), out);
    std::fputs(error.str().c_str(), err);
    // CLI11 has a different code for each kind of error; all the non-zero ones become 1.
    return {status == 0 ? 0 : 1};
  }
  return {};
}

}  // namespace peldor
