#!/usr/bin/env python3
"""Fills translations/vlm_en.ts from dictionaries (a developer's tool, not part of the build).

usage: scripts/ts-fill.py TS DICT.tsv [DICT.tsv ...]

A dictionary line is the source text as a C literal without its quotes, a TAB, and the
English with the same escaping. Later dictionaries win over earlier ones. Every message whose
source is in a dictionary gets that translation (marked finished); the others keep theirs.
A translation whose format arguments (%1, %d, %0.1f, ...) differ from its source's, or which
still holds a CJK character, is refused and reported; the exit code is 1 when any was refused
or any message is left unfinished.
"""
import re
import sys

ESCAPES = {'n': '\n', 't': '\t', 'r': '\r', '"': '"', "'": "'", '\\': '\\', '0': '\0', 'a': '\a'}


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c != '\\' or i + 1 == len(text):
            out.append(c)
            i += 1
            continue
        n = text[i + 1]
        if n == 'x':
            m = re.match(r'[0-9a-fA-F]{1,2}', text[i + 2:])
            out.append(chr(int(m.group(0), 16)))
            i += 2 + len(m.group(0))
        elif n in ESCAPES:
            out.append(ESCAPES[n])
            i += 2
        else:
            raise ValueError('unknown escape \\%s in %r' % (n, text))
    return ''.join(out)


# %1..%99 (Qt's arg) and printf conversions (%d, %02X, %0.1f, %s, %%).
FORMAT = re.compile(r'%(?:\d{1,2}(?![\d.]*[dioxXufeEgGcs])|%|[-+ 0#]*\d*(?:\.\d+)?(?:ll|l|h)?[dioxXufeEgGcs])')
CJK = re.compile('[\u3000-\u303f\u3400-\u4dbf\u4e00-\u9fff\uff00-\uffef]')


def formats(text):
    found = FORMAT.findall(text)
    # Qt's %N may come in another order; printf's must keep theirs.
    qt = sorted(f for f in found if re.fullmatch(r'%\d+', f))
    printf = [f for f in found if not re.fullmatch(r'%\d+', f)]
    return qt, printf


XML = [('&', '&amp;'), ('<', '&lt;'), ('>', '&gt;'), ('"', '&quot;'), ("'", '&apos;')]


def decode(xml):
    """A .ts text as lupdate writes it: entities, and control characters as byte elements."""
    xml = re.sub(r'<byte value="x([0-9a-fA-F]+)"/>', lambda m: chr(int(m.group(1), 16)), xml)
    for plain, entity in reversed(XML):
        xml = xml.replace(entity, plain)
    return xml


def encode(text):
    for plain, entity in XML:
        text = text.replace(plain, entity)
    return re.sub('[\x00-\x08\x0b\x0c\x0d\x0e-\x1f]', lambda m: '<byte value="x%x"/>' % ord(m.group(0)), text)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    ts_path, dicts = sys.argv[1], sys.argv[2:]
    table = {}
    for path in dicts:
        with open(path, encoding='utf-8') as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip('\n')
                if not line.strip() or line.startswith('#'):
                    continue
                if line.count('\t') != 1:
                    print('%s:%d: not two fields: %r' % (path, number, line), file=sys.stderr)
                    continue
                source, english = line.split('\t')
                table[unescape(source)] = (unescape(english), '%s:%d' % (path, number))

    with open(ts_path, encoding='utf-8') as f:
        text = f.read()
    counts = {'filled': 0, 'refused': 0, 'unfinished': 0}

    def fill(match):
        block = match.group(0)
        source = decode(re.search(r'<source>(.*?)</source>', block, re.S).group(1))
        translation = re.search(r'<translation( type="unfinished")?>(.*?)</translation>', block, re.S)
        done = translation.group(1) is None and translation.group(2) != ''
        if source in table:
            english, where = table[source]
            problem = None
            if formats(source) != formats(english):
                problem = 'format arguments differ: %s vs %s' % (formats(source), formats(english))
            elif CJK.search(english):
                problem = 'CJK left in the translation'
            if problem:
                print('%s: %r -> %r: %s' % (where, source, english, problem), file=sys.stderr)
                counts['refused'] += 1
            else:
                block = block[:translation.start()] + '<translation>%s</translation>' % encode(english) \
                    + block[translation.end():]
                counts['filled'] += 1
                done = True
        if not done:
            print('unfinished: %r' % source, file=sys.stderr)
            counts['unfinished'] += 1
        return block

    # Edited in place, so that the file stays as lupdate writes it.
    text = re.sub(r'<message>.*?</message>', fill, text, flags=re.S)
    with open(ts_path, 'w', encoding='utf-8') as f:
        f.write(text)
    filled, refused, unfinished = counts['filled'], counts['refused'], counts['unfinished']
    print('%d filled, %d refused, %d unfinished' % (filled, refused, unfinished), file=sys.stderr)
    return 1 if refused or unfinished else 0


if __name__ == '__main__':
    sys.exit(main())
