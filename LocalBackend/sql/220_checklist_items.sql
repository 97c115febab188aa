set client_min_messages = warning;
-- The rules of a card's checklist items: title length, the per-card limit, who ticked an item and
-- when, the card's running counts, and the two procedures that reorder items and fill them from a
-- template. Safe to run again.

do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'planner_card_checklist_items_title_length') then
    alter table public.planner_card_checklist_items
      add constraint planner_card_checklist_items_title_length check (char_length(title) between 1 and 500);
  end if;
end $$;

-- Keeps at most 100 items on a card. The card row is locked first so that two inserts running at
-- once count each other's rows.
create or replace function public.planner_checklist_items_limit() returns trigger
language plpgsql security definer set search_path = public as $$
declare
  held integer;
begin
  if tg_op = 'UPDATE' and new.card_id = old.card_id then
    return new;
  end if;
  perform 1 from public.planner_cards where id = new.card_id for update;
  select count(*) into held from public.planner_card_checklist_items where card_id = new.card_id;
  if held >= 100 then
    raise exception 'A checklist can hold up to 100 items'
      using errcode = 'P0001', hint = 'planner_checklist_limit';
  end if;
  return new;
end $$;
drop trigger if exists planner_checklist_items_limit on public.planner_card_checklist_items;
create trigger planner_checklist_items_limit before insert or update of card_id on public.planner_card_checklist_items
  for each row execute function public.planner_checklist_items_limit();

-- Who ticked an item and when is the server's to say: set on ticking, kept while ticked, cleared on
-- unticking.
create or replace function public.planner_checklist_items_done() returns trigger
language plpgsql as $$
begin
  if not new.is_done then
    new.done_at := null;
    new.done_by := null;
  elsif tg_op = 'INSERT' or not old.is_done then
    new.done_at := now();
    new.done_by := auth.uid();
  else
    new.done_at := old.done_at;
    new.done_by := old.done_by;
  end if;
  return new;
end $$;
drop trigger if exists planner_checklist_items_done on public.planner_card_checklist_items;
create trigger planner_checklist_items_done before insert or update on public.planner_card_checklist_items
  for each row execute function public.planner_checklist_items_done();

-- The card's own counts follow its items, so boards show progress without reading the items.
create or replace function public.planner_checklist_recount(card uuid) returns void
language sql security definer set search_path = public as $$
  update public.planner_cards c
     set checklist_total = counts.total, checklist_done = counts.done
    from (select count(*)::integer as total, count(*) filter (where i.is_done)::integer as done
            from public.planner_card_checklist_items i where i.card_id = card) counts
   where c.id = card and (c.checklist_total, c.checklist_done) is distinct from (counts.total, counts.done)
$$;

create or replace function public.planner_checklist_items_count() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  if tg_op in ('INSERT', 'UPDATE') then
    perform public.planner_checklist_recount(new.card_id);
  end if;
  if tg_op = 'DELETE' or (tg_op = 'UPDATE' and old.card_id <> new.card_id) then
    perform public.planner_checklist_recount(old.card_id);
  end if;
  return null;
end $$;
drop trigger if exists planner_checklist_items_count on public.planner_card_checklist_items;
create trigger planner_checklist_items_count after insert or update of card_id, is_done or delete
  on public.planner_card_checklist_items
  for each row execute function public.planner_checklist_items_count();

-- Stores each listed item's index as its position; items of the card left out of the list follow
-- in their old order. Answers with the card's items in display order. Runs as the caller, so the
-- row rules decide what changes.
create or replace function public.planner_reorder_checklist_items(p_card_id uuid, p_item_ids uuid[])
returns setof public.planner_card_checklist_items
language plpgsql set search_path = public as $$
begin
  if not public.can_write_card(p_card_id) then
    raise exception 'You cannot change this checklist' using errcode = '42501';
  end if;
  with wanted as (
    select u.id, min(u.ord) - 1 as pos
      from unnest(coalesce(p_item_ids, '{}'::uuid[])) with ordinality as u(id, ord)
     group by u.id
  ), listed as (
    select i.id, w.pos from public.planner_card_checklist_items i join wanted w on w.id = i.id
     where i.card_id = p_card_id
  ), rest as (
    select i.id,
           (select count(*) from listed) + row_number() over (order by i.position, i.created_at, i.id) - 1 as pos
      from public.planner_card_checklist_items i
     where i.card_id = p_card_id and i.id not in (select id from listed)
  ), ranked as (
    select id, row_number() over (order by pos) - 1 as pos from (select * from listed union all select * from rest) all_items
  )
  update public.planner_card_checklist_items i set position = r.pos
    from ranked r
   where i.id = r.id and i.position is distinct from r.pos;
  return query select * from public.planner_card_checklist_items
                where card_id = p_card_id order by position, created_at, id;
end $$;

-- Adds the template's lines that the card lacks (compared without letter case, after tidying white
-- space), as many as fit, below the card's items; notes the use on the template. A template the
-- caller cannot see counts as missing.
create or replace function public.planner_apply_checklist_template(p_card_id uuid, p_template_id uuid)
returns setof public.planner_card_checklist_items
language plpgsql set search_path = public as $$
declare
  lines jsonb;
  line jsonb;
  title text;
  seen text[];
  room integer;
  next_position integer;
begin
  select t.items into lines from public.planner_checklist_templates t where t.id = p_template_id;
  if not found then
    raise exception 'planner_checklist_template_missing'
      using errcode = 'P0002', hint = 'planner_checklist_template_missing';
  end if;
  if not public.can_write_card(p_card_id) then
    raise exception 'You cannot change this checklist' using errcode = '42501';
  end if;
  perform 1 from public.planner_cards where id = p_card_id for update;
  select coalesce(array_agg(lower(i.title)), '{}'), 100 - count(*), coalesce(max(i.position) + 1, 0)
    into seen, room, next_position
    from public.planner_card_checklist_items i where i.card_id = p_card_id;
  for line in select value from jsonb_array_elements(coalesce(lines, '[]'::jsonb)) loop
    exit when room <= 0;
    continue when jsonb_typeof(line) <> 'object' or jsonb_typeof(line -> 'title') <> 'string';
    title := left(btrim(regexp_replace(line ->> 'title', '\s+', ' ', 'g')), 500);
    title := btrim(title);
    continue when title = '' or lower(title) = any(seen);
    insert into public.planner_card_checklist_items (id, card_id, title, is_done, position, created_by)
    values (gen_random_uuid(), p_card_id, title, false, next_position, auth.uid());
    seen := seen || lower(title);
    next_position := next_position + 1;
    room := room - 1;
  end loop;
  update public.planner_checklist_templates
     set use_count = use_count + 1, last_used_at = now()
   where id = p_template_id;
  return query select * from public.planner_card_checklist_items
                where card_id = p_card_id order by position, created_at, id;
end $$;
