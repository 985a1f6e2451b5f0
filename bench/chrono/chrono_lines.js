// chrono-node as a whole process over standard input, the way
// `korvanta-cli parse` runs: one JSON line per input line, each line read by
// the English, French and Russian parsers (the languages one call of ours
// reads), or by one of them: node chrono_lines.js [all|en|fr|ru] < LINES
'use strict';
const chrono = require('chrono-node');
const readline = require('readline');

const which = process.argv[2] || 'all';
const parsers = which === 'all' ? [chrono.en.casual, chrono.fr.casual, chrono.ru.casual] : [chrono[which].casual];
const reference = new Date(2026, 4, 13, 10, 15, 0); // as --now 2026-05-13T10:15
const pad = (n) => String(n).padStart(2, '0');
const local = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:` +
  `${pad(d.getMinutes())}:${pad(d.getSeconds())}`;

const out = [];
readline.createInterface({ input: process.stdin, crlfDelay: Infinity }).on('line', (line) => {
  let found = null;
  for (const parser of parsers) {
    const results = parser.parse(line, reference, { forwardDate: true });
    if (results.length > 0) { found = results[0]; break; }
  }
  const text = found ? (line.slice(0, found.index) + line.slice(found.index + found.text.length)).trim() : null;
  out.push(JSON.stringify({ input: line, text, due: found ? local(found.start.date()) : null }));
}).on('close', () => { process.stdout.write(out.join('\n') + '\n'); });
