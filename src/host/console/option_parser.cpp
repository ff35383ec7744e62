#include "host/console/option_parser.h"

#include <cctype>
#include <cstdio>

namespace host::console {

namespace {

// A usage problem: the text names the argument.
problem::Problem Refused(std::string text) {
  return {.text = std::move(text)};
}

}  // namespace

OptionParser::Option* OptionParser::Find(const std::string& name) {
  for (Option& o : options_)
    if (o.name == name) return &o;
  return nullptr;
}

OptionParser& OptionParser::Flag(const std::string& name, bool& target) {
  Option o;
  o.name = name;
  o.flag = &target;
  o.repeatable = true;  // saying it twice means the same
  options_.push_back(std::move(o));
  return *this;
}

OptionParser& OptionParser::Text(const std::string& name, std::string& target) {
  return Once(name, [&target](const std::string& value, std::string&) {
    target = value;
    return true;
  });
}

OptionParser& OptionParser::Once(const std::string& name, Take take) {
  Option o;
  o.name = name;
  o.takes_value = true;
  o.take = std::move(take);
  options_.push_back(std::move(o));
  return *this;
}

OptionParser& OptionParser::Each(const std::string& name, Take take) {
  Once(name, std::move(take));
  options_.back().repeatable = true;
  return *this;
}

OptionParser& OptionParser::Operands(std::vector<std::string>& target, size_t most,
                                     const std::string& what) {
  operands_ = &target;
  most_operands_ = most;
  operand_name_ = what;
  return *this;
}

bool OptionParser::Given(const std::string& name) const {
  for (const Option& o : options_)
    if (o.name == name) return o.given > 0;
  return false;
}

std::optional<problem::Problem> OptionParser::Parse(const std::vector<std::string>& args) {
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      if (!operands_ || operands_->size() >= most_operands_) {
        const std::string most =
            most_operands_ == 1 ? std::string("one") : std::to_string(most_operands_);
        return Refused(operands_ && most_operands_ > 0
                           ? arg + ": only " + most + " " + operand_name_ + " can be given"
                           : arg + ": unexpected argument");
      }
      operands_->push_back(arg);
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    Option* option = Find(name);
    if (!option) {
      return Refused(name + ": unknown option");
    }
    if (option->given > 0 && !option->repeatable) {
      return Refused(name + ": given twice");
    }
    ++option->given;
    if (!option->takes_value) {
      if (equals != std::string::npos) {
        return Refused(arg + ": " + name + " takes no value");
      }
      *option->flag = true;
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return Refused(name + ": needs a value");
    }
    if (value.empty()) {
      return Refused(name + ": needs a value");
    }
    std::string why;
    if (!option->take(value, why)) {
      return Refused(name + " " + value + ": " + why);
    }
  }
  return std::nullopt;
}

bool ParseWholeNumber(const std::string& text, uint64_t low, uint64_t high, uint64_t& value) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const size_t start = hex ? 2 : 0;
  if (text.size() == start) return false;
  uint64_t v = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int digit;
    if (std::isdigit(c)) {
      digit = c - '0';
    } else if (hex && std::isxdigit(c)) {
      digit = std::tolower(c) - 'a' + 10;
    } else {
      return false;
    }
    const uint64_t base = hex ? 16 : 10;
    if (v > (UINT64_MAX - static_cast<uint64_t>(digit)) / base) return false;
    v = v * base + static_cast<uint64_t>(digit);
  }
  if (v < low || v > high) return false;
  value = v;
  return true;
}

bool ParseDecimalBillionths(const std::string& text, int64_t& billionths) {
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return false;
  if (fraction.size() > 9) return false;
  int64_t w = 0;
  for (const char c : whole) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    w = w * 10 + (c - '0');
    if (w > 1'000'000'000) return false;  // far past any duration a program takes
  }
  int64_t f = 0;
  for (size_t i = 0; i < 9; ++i) {
    int digit = 0;
    if (i < fraction.size()) {
      if (!std::isdigit(static_cast<unsigned char>(fraction[i]))) return false;
      digit = fraction[i] - '0';
    }
    f = f * 10 + digit;
  }
  billionths = w * 1'000'000'000 + f;
  return true;
}

bool ParseDuration(const std::string& text, int64_t low_ns, int64_t high_ns, int64_t& ns) {
  int64_t v;
  if (!ParseDecimalBillionths(text, v) || v < low_ns || v > high_ns) return false;
  ns = v;
  return true;
}

std::string ExpectedWhole(uint64_t low, uint64_t high) {
  return "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

namespace {
std::string Seconds(int64_t ns) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(ns) / 1e9);
  return text;
}
}  // namespace

std::string ExpectedSeconds(int64_t low_ns, int64_t high_ns) {
  return "expected seconds from " + Seconds(low_ns) + " to " + Seconds(high_ns) +
         " (e.g. 47 or 6.5)";
}

}  // namespace host::console
