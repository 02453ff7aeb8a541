// The dialogue's texts as they reach the system, each line feed gone out as CR LF.
#pragma once

#include <string>

namespace fib_tests {

inline const std::string prompt = "\r\nQual numero da sequencia de fibonacci quer ver?\t";
inline const std::string label = "\r\nAqui estah  ";
inline const std::string out_of_range = "\r\nO numero deve ser de 1 a 46.\r\n";

} // namespace fib_tests
