#!/usr/bin/env bash
# What the Windows program and its ZIP carry.
#   package_check.sh resources FIB_EXE VERSION   the version resource, the manifest, the stack
#   package_check.sh recursion FIB_EXE MAP       fib's code: two calls of itself, no loop
#   package_check.sh zip BUILD_DIR TEXTS         the ZIP's files and SHA256SUMS, its texts with
#                                                CR LF ends, and what a user learns from its
#                                                manuals; TEXTS, which the build writes, sets
#                                                the dialogue's texts
set -euo pipefail
objdump=i686-w64-mingw32-objdump
objcopy=i686-w64-mingw32-objcopy
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

expect() { # what, text, pattern
    grep -qF -- "$3" <<<"$2" || { echo "no $1: $3" >&2; exit 1; }
}

# A text's words as a manual shows them, one space between each two.
words() {
    local -a each
    read -ra each <<<"${1//[$'\r\n\t']/ }"
    echo "${each[*]}"
}

# What a Windows user must learn from each manual, as it reads with its lines joined: what
# the program asks and says, with the English of it; what it needs; to read the manual in
# Notepad; what Windows shows of an unsigned program downloaded, and how to go on; how to run
# it from cmd,
# from PowerShell and by a double-click; the input rules; redirections as cmd and PowerShell
# write them, with the key still from the console; the keys that end the wait and those that
# do not, Ctrl+C, Ctrl+Break and Ctrl+Z; the exit statuses and where to read them.
manual_phrases() {
    manual_en=(
        "$(words "$prompt")"
        "Which number of the Fibonacci sequence do you want to see?"
        "$(words "$label") Here it is"
        "$(words "$out_of_range") The number must be from 1 to 46."
        "Windows 7, 8, 8.1, 10 or 11, in an edition that runs 32-bit programs"
        "Nothing needs to be installed"
        "read it in Notepad"
        "The “type” of cmd shows its quotation marks wrong"
        "fib.exe is not signed."
        "“Windows protected your PC”: click “More info”, then “Run anyway”."
        "Then, in cmd, type fib and Enter: fib"
        'In PowerShell, which runs a program of the current folder only with “.\” before its name: .\fib'
        "Double-clicked in File Explorer, fib.exe gets a console window of its own"
        "the window closes when the key is pressed."
        "then digits: decimal, or octal after a leading 0, or hexadecimal after 0x or 0X."
        "Ctrl+Z then Enter at the prompt, before any digit, leaves no number."
        "In cmd: fib < number.txt echo 10| fib fib > out.txt"
        'Get-Content number.txt | .\fib 10 | .\fib .\fib > out.txt'
        "it reads the key from the console keyboard, never from its input"
        "Ctrl+C or Ctrl+Break ends the program at once."
        "In the wait, Ctrl+C and Ctrl+Z are keys like any other, and end it."
        "Ctrl+Break still ends the program at once"
        "These do not end the wait: - Shift, Ctrl, Alt and AltGr by themselves, Caps Lock, Num Lock,"
        "EXIT STATUS The program ends with one of these statuses: 0 The term was shown"
        " 1 No term number from 1 to 46 was read."
        " 2 Standard output could not be written in full"
        'in %ERRORLEVEL%, PowerShell in $LASTEXITCODE'
    )
    manual_pt=(
        "$(words "$prompt")"
        "$(words "$label")"
        "$(words "$out_of_range")"
        "Windows 7, 8, 8.1, 10 ou 11, numa edição que execute programas de 32 bits"
        "Não é preciso instalar nada"
        "leia-o no Bloco de Notas"
        "O “type” do cmd mostra errados os seus acentos e as suas aspas"
        "O fib.exe não é assinado."
        "“O Windows protegeu o computador”: clique em “Mais informações” e depois em “Executar assim mesmo”."
        "Depois, no cmd, digite fib e tecle Enter: fib"
        'No PowerShell, que só executa um programa da pasta atual com “.\” antes do nome: .\fib'
        "Com um clique duplo no Explorador de Arquivos, o fib.exe ganha uma janela de console"
        "a janela se fecha quando a tecla é pressionada."
        "os algarismos: decimais, ou octais depois de um 0 inicial, ou hexadecimais depois de 0x ou 0X."
        "Ctrl+Z e depois Enter, antes de qualquer algarismo, deixa a entrada sem número."
        "No cmd: fib < numero.txt echo 10| fib fib > saida.txt"
        'Get-Content numero.txt | .\fib 10 | .\fib .\fib > saida.txt'
        "ele lê a tecla do teclado do console, nunca da sua entrada"
        "Ctrl+C ou Ctrl+Break encerra o programa de imediato."
        "Na espera, Ctrl+C e Ctrl+Z são teclas como quaisquer outras, e a encerram."
        "Ctrl+Break continua a encerrar o programa de imediato"
        "Estas não encerram a espera: - Shift, Ctrl, Alt e AltGr sozinhas, Caps Lock, Num Lock,"
        "CÓDIGO DE SAÍDA O programa termina com um destes códigos: 0 O termo foi mostrado"
        " 1 Não foi lido um número de termo de 1 a 46."
        " 2 Não foi possível escrever toda a saída padrão"
        'em %ERRORLEVEL%, o PowerShell em $LASTEXITCODE'
    )
}
# Words of POSIX terminals and shells, which no Windows user meets.
posix_words=(/dev/ stty SIGTSTP SIGSTOP "kill %" icrnl igncr dash printf)

case $1 in
resources)
    exe=$2 version=$3
    headers=$("$objdump" -p "$exe")
    expect "1 MiB stack reserve" "$headers" $'SizeOfStackReserve\t00100000'
    expect "version resource" "$headers" "Entry: ID: 0x000010"
    expect "manifest" "$headers" "Entry: ID: 0x000018"
    "$objcopy" -O binary -j .rsrc "$exe" "$scratch/rsrc"
    texts=$(strings -n 3 -el "$scratch/rsrc" | paste -sd '|')
    expect "file version" "$texts" "FileVersion|$version|"
    expect "product version" "$texts" "ProductVersion|$version|"
    expect "product name" "$texts" "ProductName|fib|"
    expect "description" "$texts" "FileDescription|Shows one term of the Fibonacci sequence"
    expect "copyright" "$texts" "LegalCopyright|Copyright (c) 2026 The fib authors|"
    manifest=$(strings "$scratch/rsrc")
    expect "run as invoker" "$manifest" 'level="asInvoker"'
    for os in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
        1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
        expect "supported Windows" "$manifest" "{$os}"
    done
    ;;
recursion)
    exe=$2 map=$3
    # Where fib lies in the stripped program, from the link map: from its address to the
    # next symbol, or to the end of its object's section.
    section='^ \.[a-z.]+ +(0x[0-9a-f]+) +(0x[0-9a-f]+) '
    symbol='^ +(0x[0-9a-f]+) +(.+)$'
    start='' end=''
    while IFS= read -r line; do
        if [[ $line =~ $section ]]; then
            [ -z "$start" ] || break
            end=$((BASH_REMATCH[1] + BASH_REMATCH[2]))
        elif [[ $line =~ $symbol ]]; then
            if [ -n "$start" ]; then
                end=$((BASH_REMATCH[1]))
                break
            fi
            [ "${BASH_REMATCH[2]}" != "fib(int)" ] || start=$((BASH_REMATCH[1]))
        fi
    done <"$map"
    [ -n "$start" ] || { echo "no fib(int) in $map" >&2; exit 1; }
    calls=()
    instruction='^ *([0-9a-f]+):[[:space:]]+([a-z]+)[[:space:]]*([^[:space:]]*)'
    while IFS= read -r line; do
        [[ $line =~ $instruction ]] || continue
        at=$((16#${BASH_REMATCH[1]})) mnemonic=${BASH_REMATCH[2]} operand=${BASH_REMATCH[3]}
        target=-1
        [[ ! $operand =~ ^0x[0-9a-f]+$ ]] || target=$((operand))
        if [[ $mnemonic == call* ]]; then
            calls+=("$([ "$target" = "$start" ] && echo fib || echo "$operand")")
        elif [[ $mnemonic == j* || $mnemonic == loop* ]] && ((target <= at || target >= end)); then
            # Backward it would be a loop; away or through a register, a call made a jump.
            echo "fib branches back or away: $line" >&2
            exit 1
        fi
    done < <("$objdump" -d --no-show-raw-insn --start-address="$start" --stop-address="$end" "$exe")
    [ "${calls[*]}" = "fib fib" ] || { echo "fib calls ${calls[*]:-nothing}, not fib twice" >&2; exit 1; }
    ;;
zip)
    . "$3"
    manual_phrases
    (cd "$2" && cpack -G ZIP -B "$scratch" >/dev/null)
    cd "$scratch"
    zip=$(echo fib-*-win32.zip)
    if [ "$(sed 's/^[0-9a-f]*  //' SHA256SUMS)" != "$zip" ] || ! sha256sum -c --strict SHA256SUMS; then
        echo "SHA256SUMS beside the ZIP does not hold its sum alone" >&2
        exit 1
    fi
    listing=$(cmake -E tar tf "$zip")
    for file in bin/fib.exe MANUAL-en.txt MANUAL-pt.txt LICENSE.txt; do
        expect "$file in the ZIP" "$listing" "/$file"
    done
    if grep -qF README <<<"$listing"; then
        echo "the developers' README is in the ZIP" >&2
        exit 1
    fi
    cmake -E tar xf "$zip"
    for text in */MANUAL-*.txt */LICENSE.txt; do
        if grep -q $'[^\r]$\|^$' "$text"; then
            echo "$text has a line that does not end in CR LF" >&2
            exit 1
        fi
    done
    for language in en pt; do
        manual=$(echo */MANUAL-$language.txt)
        if [ "$(head -c 3 "$manual" | od -An -tx1)" != " ef bb bf" ]; then
            echo "$manual does not start with UTF-8's byte-order mark" >&2
            exit 1
        fi
        if LC_ALL=C grep -q $'[\b\e\t]' "$manual"; then
            echo "$manual is not plain text: it has a backspace, an escape or a tab" >&2
            exit 1
        fi
        if [ "$(tr -d '\r' <"$manual" | LC_ALL=C.UTF-8 wc -L)" -gt 78 ]; then
            echo "$manual has a line wider than 78 columns" >&2
            exit 1
        fi
        for word in "${posix_words[@]}"; do
            if grep -qF -- "$word" "$manual"; then
                echo "$manual speaks of POSIX terminals: $word" >&2
                exit 1
            fi
        done
        if grep -qw fg "$manual"; then
            echo "$manual speaks of POSIX terminals: fg" >&2
            exit 1
        fi
        text=$(tr -s ' \r\n' ' ' <"$manual")
        declare -n phrases=manual_$language
        for phrase in "${phrases[@]}"; do
            expect "phrase in $manual" "$text" "$phrase"
        done
    done
    sections=$("$objdump" -h ./*/bin/fib.exe)
    if grep -qF .debug <<<"$sections"; then
        echo "fib.exe in the ZIP is not stripped" >&2
        exit 1
    fi
    ;;
esac
echo "$1: as expected"
