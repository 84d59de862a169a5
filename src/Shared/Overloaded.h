#pragma once

namespace velquist {

// A visitor made of one lambda per case: `std::visit(Overloaded{[](const A&) {...}, [](const B&)
// {...}}, value)`. Give it no catch-all (`auto`) lambda, so a case added to the variant without its
// lambda fails to compile where it is visited.
template <typename... Cases> struct Overloaded : Cases...
{
    using Cases::operator()...;
};
// Spelled out for compilers without aggregate deduction (clang 14 builds the fuzz targets).
template <typename... Cases> Overloaded(Cases...) -> Overloaded<Cases...>;

} // namespace velquist
