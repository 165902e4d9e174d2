// Added to a copy of a report page for check-page.py: measures what the
// browser laid out and leaves it as JSON in <pre id="probe">.
(function () {
  const box = (element) => element.getBoundingClientRect();
  const grid = document.querySelector("div.grid table.heat") || document.querySelector("table.heat");
  const rank = document.getElementById("rank");
  const probe = {
    scrollWidth: document.documentElement.scrollWidth,
    clientWidth: document.documentElement.clientWidth,
    clientHeight: document.documentElement.clientHeight,
    heatRight: Math.max(...[...document.querySelectorAll("table.heat")].slice(0, 3).map((t) => box(t).right)),
    gridTop: box(grid).top,
    rankTop: rank ? box(rank).top : null,
    labels: [...document.querySelectorAll("tr.bars th.b")].map((th) => {
      const cell = box(th);
      // The text's own box: the element is as wide as its column, whatever it holds.
      const text = document.createRange();
      text.selectNodeContents(th.querySelector("i"));
      const label = box(text);
      return [cell.left, cell.right, label.left, label.right, label.width, label.height];
    }),
  };
  const pre = document.createElement("pre");
  pre.id = "probe";
  pre.textContent = JSON.stringify(probe);
  document.body.appendChild(pre);
})();
