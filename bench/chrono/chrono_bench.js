// Times chrono-node's English, French and Russian parsers on the parser
// benchmark corpus: node chrono_bench.js [CORPUS] [ROUNDS]
// Corpus rows are "LANG<TAB>TEXT". Prints one JSON object of per-line medians
// (µs): "matched" runs the parser of each line's language; "en", "fr", "ru"
// run one parser on every line; "all_three" runs the three on every line
// (the coverage of one call of our parser, which reads the three languages).
'use strict';
const fs = require('fs');
const path = require('path');
const chrono = require('chrono-node');

const corpusPath = process.argv[2] || path.join(__dirname, '..', 'corpus', 'parse_lines.txt');
const rounds = Number(process.argv[3] || 30);
const rows = fs.readFileSync(corpusPath, 'utf8').split('\n').filter((l) => l.length > 0)
  .map((row) => { const tab = row.indexOf('\t'); return { lang: row.slice(0, tab), text: row.slice(tab + 1) }; });
const lines = rows.map((row) => row.text);
const reference = new Date(2026, 4, 13, 10, 15, 0); // the C++ benchmark's "now"
const parsers = { en: chrono.en.casual, fr: chrono.fr.casual, ru: chrono.ru.casual };

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function perLine(parse) {
  const totals = new Array(lines.length).fill(0);
  for (let r = 0; r < 20; r++) for (let i = 0; i < lines.length; i++) parse(lines[i], i); // JIT warm-up
  // CPU time of the process (as the C++ side reads its thread's), each line
  // over several parses so the clock's microsecond steps do not matter.
  const parsesPerReading = 10;
  const cpu = () => { const u = process.cpuUsage(); return u.user + u.system; };
  for (let r = 0; r < rounds; r++) {
    for (let i = 0; i < lines.length; i++) {
      const start = cpu();
      for (let k = 0; k < parsesPerReading; k++) parse(lines[i], i);
      totals[i] += (cpu() - start) / parsesPerReading;
    }
  }
  const averages = totals.map((t) => t / rounds);
  return { median_us: median(averages), mean_us: averages.reduce((a, b) => a + b, 0) / averages.length };
}

const result = { lines: lines.length, rounds, chrono_version: JSON.parse(fs.readFileSync(path.join(__dirname, 'node_modules', 'chrono-node', 'package.json'), 'utf8')).version };
result.matched = perLine((line, i) => parsers[rows[i].lang].parse(line, reference));
for (const [name, parser] of Object.entries(parsers)) {
  result[name] = perLine((line) => parser.parse(line, reference));
}
result.all_three = perLine((line) => {
  for (const parser of Object.values(parsers)) parser.parse(line, reference);
});
console.log(JSON.stringify(result, null, 2));
